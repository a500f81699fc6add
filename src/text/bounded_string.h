// Texts of 8-bit characters (code page 437) with a fixed capacity, and the operations on them.
//
// A BoundedString<N> holds at most N characters; giving it a longer value keeps the first N,
// silently. Positions are counted from 1 and characters compare by their unsigned codes. Every
// operation that returns a text returns a Text (capacity 255); storing it into a smaller
// variable goes through AssignText. No operation fails: out-of-range positions are clamped.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/dos_line.h"

namespace foliweld {

template <int N>
class BoundedString {
  static_assert(N > 0 && N <= 255);

 public:
  static constexpr int kCapacity = N;

  BoundedString() = default;
  BoundedString(std::string_view value) { Assign(value); }  // NOLINT: texts convert freely
  BoundedString(const BoundedString& other) { Assign(other.View()); }
  BoundedString& operator=(const BoundedString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  // A text of another capacity is cut to this one's, as AssignText does.
  template <int M>
  BoundedString(const BoundedString<M>& other) {  // NOLINT: texts convert freely
    Assign(other.View());
  }
  template <int M>
  BoundedString& operator=(const BoundedString<M>& other) {
    Assign(other.View());
    return *this;
  }

  // Keeps the first kCapacity characters of value.
  void Assign(std::string_view value) {
    length_ = static_cast<uint8_t>(value.size() < N ? value.size() : N);
    if (length_ > 0) std::memmove(chars_, value.data(), length_);
  }
  // Appends while there is room; the rest of value is dropped.
  void Append(std::string_view value) {
    size_t room = N - length_;
    size_t n = value.size() < room ? value.size() : room;
    if (n > 0) std::memmove(chars_ + length_, value.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }
  void Append(char c) {
    if (length_ < N) chars_[length_++] = c;
  }
  void Clear() { length_ = 0; }
  // REQUIRES: n <= kCapacity and the first n characters have been set through Data().
  void SetLength(int n) { length_ = static_cast<uint8_t>(n); }

  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // The character at position pos, counted from 1. REQUIRES: 1 <= pos <= Length().
  uint8_t At(int pos) const { return static_cast<uint8_t>(chars_[pos - 1]); }
  char* Data() { return chars_; }
  const char* Data() const { return chars_; }
  std::string_view View() const { return std::string_view(chars_, length_); }
  operator std::string_view() const { return View(); }  // NOLINT: texts convert freely

 private:
  uint8_t length_ = 0;
  char chars_[N];
};

using Text = BoundedString<kMaxLineLength>;  // lines and general text
using Name = BoundedString<79>;              // file names, identifier names, object names

// dest holds the first min(length, capacity) characters of value.
template <int N>
void AssignText(BoundedString<N>& dest, std::string_view value) {
  dest.Assign(value);
}

// a followed by as much of b as fits in 255 characters.
Text JoinText(std::string_view a, std::string_view b);

// The part of s from start (below 1 counts as 1) of at most count characters (negative counts
// as 0); empty when start lies beyond the end.
Text SubText(std::string_view s, int16_t start, int16_t count);

// Position of the leftmost occurrence of sub in s, compared exactly; 0 when there is none or sub
// is empty.
int FindText(std::string_view sub, std::string_view s);

// Removes count characters from start; nothing when count <= 0, start <= 0 or
// start > kMaxLineLength.
template <int N>
void DeleteText(BoundedString<N>& s, int16_t start, int16_t count) {
  if (count <= 0 || start <= 0 || start > kMaxLineLength) return;
  if (start > s.Length()) return;
  int from = start - 1;
  int end = count > s.Length() - from ? s.Length() : from + count;
  std::memmove(s.Data() + from, s.Data() + end, s.Length() - end);
  s.SetLength(s.Length() - (end - from));
}

// Same length and the same characters; letter case counts.
bool TextEquals(std::string_view a, std::string_view b);

// Characters of code 32 or less are blanks to the trims.
inline bool IsBlankOrControl(char c) { return static_cast<uint8_t>(c) <= 32; }

// The part of s without the characters of code 32 or less at its start: TrimLeading without the
// copy.
inline std::string_view LeadingTrimmedView(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  return s;
}

// The part of s without the characters of code 32 or less at its end and its start: TrimBlanks
// without the copy.
inline std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return LeadingTrimmedView(s);
}

// s without the characters of code 32 or less at its end and its start.
Text TrimBlanks(std::string_view s);
// s without the characters of code 32 or less at its start.
Text TrimLeading(std::string_view s);

// s right-justified in width characters with padChar; a longer s is never cut.
Text PadLeft(std::string_view s, int width, char padChar);

}  // namespace foliweld
