// Test support: a sample identifier index of seven lines. A comment and an empty line, skipped;
// ClearLine of TLink (115), named once; and SetSpeed, named on four lines (twice for TLink, once
// for TBuffer, once without an object and in lower case), which makes it ambiguous: pass 2 gives
// it the qualified names TLink.SetSpeed (112) and TBuffer.SetSpeed (240), and refuses the second
// TLink.SetSpeed (113) as a duplicate.
#pragma once

namespace foliweld::test_support {

inline constexpr char kSampleIndex[] =
    "; Comvanta identifiers\r\n"
    "SetSpeed (TLink) 112\r\n"
    "ClearLine (TLink) 115\r\n"
    "SetSpeed (TBuffer) 240\r\n"
    "setspeed 99\r\n"
    "\r\n"
    "SetSpeed (TLink) 113\r\n";

}  // namespace foliweld::test_support
