#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runtime/progress.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::IsRuntimeErrorReport;

// Runs `body` on a fresh runtime and answers the exit code, or -1 when body returned.
template <typename Body>
int Stopped(FakeHost& host, Body body) {
  Runtime runtime(host);
  return test_support::ExitCodeOf([&] { body(runtime); });
}

TEST(ConsoleTest, CrsHeldBackBeyondTheBufferStayInOrder) {
  FakeHost host;
  Runtime runtime(host);
  Console& console = runtime.console();
  console.WriteText("a");
  for (int i = 0; i < 1300; ++i) console.WriteCr();
  console.WriteText("b");
  for (int i = 0; i < 3; ++i) console.WriteCr();
  console.Flush();
  EXPECT_EQ("a" + std::string(1300, '\r') + "b\r\r\r", host.console());
}

TEST(ConsoleTest, FailedWriteStopsWithTheHostsErrorNumber) {
  struct Write {
    const char* label;
    void (*act)(Console&);
  };
  const Write writes[] = {
      {"text", [](Console& c) { c.WriteText("lost"); }},
      {"number", [](Console& c) { c.WriteNumber(42, 10); }},
      {"line end", [](Console& c) { c.WriteLineEnd(); }},
      {"held-back CRs",
       [](Console& c) {
         c.WriteCr();
         c.WriteCr();
         c.Flush();
       }},
      {"CRs past the buffer",
       [](Console& c) {
         for (int i = 0; i < 5000; ++i) c.WriteCr();
       }},
  };
  const struct {
    uint16_t error;
    const char* number;
  } errors[] = {{kErrInvalidHandle, "006"}, {kErrDiskFull, "101"}, {kErrWriteFault, "029"}};
  for (bool terminal : {true, false}) {
    for (const Write& write : writes) {
      for (const auto& error : errors) {
        SCOPED_TRACE(std::string(write.label) + ", error " + error.number +
                     (terminal ? ", on a terminal" : ", into a pipe"));
        FakeHost host;
        host.SetTerminal(terminal);
        int code = Stopped(host, [&](Runtime& runtime) {
          runtime.console().WriteText("Loading Identifiers:");
          runtime.console().WriteLineEnd();
          host.FailConsole(1, error.error);
          write.act(runtime.console());
          runtime.console().Flush();
        });
        EXPECT_EQ(error.error, code);
        // A terminal got the first line at once, and an erase in front of the report; a pipe
        // was to get the line in the block whose write failed.
        const std::string before = terminal ? "Loading Identifiers:\r\n\x1b[K" : "";
        ASSERT_EQ(before, host.console().substr(0, before.size()));
        EXPECT_TRUE(IsRuntimeErrorReport(host.console().substr(before.size()), error.error, 1));
      }
    }
  }
}

TEST(ConsoleTest, FatalMessageThatCannotBeWrittenStopsWithTheWriteError) {
  FakeHost host;
  host.FailConsole(1, kErrDiskFull);
  EXPECT_EQ(101, Stopped(host, [](Runtime& runtime) { runtime.Fatal("Unable to add X"); }));
  EXPECT_TRUE(IsRuntimeErrorReport(host.console(), 101, 1));
}

TEST(ConsoleTest, StopsComeAfterEverythingTheConsoleHeld) {
  FakeHost host;
  EXPECT_EQ(255, Stopped(host, [](Runtime& runtime) {
              runtime.console().WriteText("         1   COMVIND.TXT");
              runtime.console().WriteCr();
              runtime.console().WriteCr();
              runtime.Fatal("Unable to open COMVIND.TXT");
            }));
  EXPECT_EQ("         1   COMVIND.TXT\r\rUnable to open COMVIND.TXT\r\n", host.console());

  FakeHost other;
  EXPECT_EQ(203, Stopped(other, [](Runtime& runtime) {
              runtime.console().WriteText("x");
              for (int i = 0; i < 3; ++i) runtime.console().WriteCr();
              runtime.RuntimeErrorStop(203, {0x0002, 0x00A4});
            }));
  EXPECT_EQ("x\r\r\rRuntime error 203 at 0002:00A4.\r\n", other.console());
}

// The report goes out in a write of its own (after an erase of its own, on a terminal): it shows
// even when what the console held could not be written.
TEST(ConsoleTest, TheReportShowsWhenTheHeldOutputCannotBeWritten) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "into a pipe");
    FakeHost host;
    host.SetTerminal(terminal);
    EXPECT_EQ(203, Stopped(host, [&host, terminal](Runtime& runtime) {
                if (!terminal) runtime.console().WriteText("held in the block");
                runtime.console().WriteCrs(3);
                host.FailConsole(1);
                runtime.RuntimeErrorStop(203, {0x0002, 0x0001});
              }));
    EXPECT_EQ(std::string(terminal ? "\x1b[K" : "") + "Runtime error 203 at 0002:0001.\r\n",
              host.console());
  }
}

// The size of every console write the host saw.
std::vector<size_t> ConsoleWriteSizes(const FakeHost& host) {
  std::vector<size_t> sizes;
  for (const HostEvent& event : host.events()) {
    if (event.kind == HostEvent::kConsole) sizes.push_back(event.size);
  }
  return sizes;
}

// Into a pipe or a file, the console writes whole blocks as they fill and the rest when asked;
// on a terminal, each text as it comes. The bytes are the same.
TEST(ConsoleTest, IntoAPipeOutputIsGatheredInBlocks) {
  std::string expected;
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    FakeHost host;
    host.SetTerminal(terminal);
    Runtime runtime(host);
    Console& console = runtime.console();
    std::string written;
    for (int i = 0; written.size() < 3 * Console::kBlockSize + 100; ++i) {
      std::string text = "line " + std::to_string(i);
      console.WriteText(text);
      console.WriteCr();
      console.WriteLineEnd();
      written += text + "\r\r\n";
    }
    EXPECT_EQ(terminal ? written.size() : 3 * Console::kBlockSize, host.console().size());
    console.Flush();
    EXPECT_EQ(written, host.console());
    if (terminal) {
      EXPECT_GT(ConsoleWriteSizes(host).size(), 1000u);
    } else {
      EXPECT_EQ((std::vector<size_t>{Console::kBlockSize, Console::kBlockSize, Console::kBlockSize,
                                     written.size() - 3 * Console::kBlockSize}),
                ConsoleWriteSizes(host));
    }
    const uint64_t writes = host.Count(HostEvent::kConsole);
    console.Flush();  // nothing held: nothing written
    EXPECT_EQ(writes, host.Count(HostEvent::kConsole));
  }
}

// A name can carry bytes that would act on a terminal: there they show as "?", with the console's
// own erase as it is; into a pipe or a file every byte goes as it is.
TEST(ConsoleTest, BytesThatWouldActOnATerminalShowThereAsQuestionMarks) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  std::string shown = every_byte;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != 13 && byte != 10) || byte == 127) c = '?';
  }
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    FakeHost host;
    host.SetTerminal(terminal);
    Runtime runtime(host);
    Console& console = runtime.console();
    console.WriteText(every_byte);
    console.EraseToLineEnd();
    console.WriteLineEnd();
    console.Flush();
    EXPECT_EQ(terminal ? shown + "\x1b[K\r\n" : every_byte + "\r\n", host.console());
  }
  // A fatal message, which may name a file, shows the same way.
  FakeHost host;
  host.SetTerminal(true);
  EXPECT_EQ(255, Stopped(host, [](Runtime& runtime) {
              runtime.Fatal("Unable to Open C:\\\x1b]0;X\x07.TXT; Error=2");
            }));
  EXPECT_EQ("Unable to Open C:\\?]0;X?.TXT; Error=2\x1b[K\r\n", host.console());
}

// A lone CR that comes when the block is full, or one short of it, goes into a block of its own
// or completes the block: every byte lands where it belongs, and no write is longer than a block.
TEST(ConsoleTest, LoneCrsAtAFullBlockStartTheNext) {
  for (size_t filled : {Console::kBlockSize - 1, Console::kBlockSize}) {
    SCOPED_TRACE(std::to_string(filled) + " bytes held");
    FakeHost host;
    Runtime runtime(host);
    Console& console = runtime.console();
    const std::string text(filled, 'x');
    console.WriteText(text);
    console.WriteCr();
    console.WriteCr();
    console.WriteText("end");
    console.AtEndOfRun();
    EXPECT_EQ(text + "\r\rend", host.console());
    const size_t rest = filled + 5 - Console::kBlockSize;
    EXPECT_EQ((std::vector<size_t>{Console::kBlockSize, rest}), ConsoleWriteSizes(host));
  }
}

}  // namespace
}  // namespace foliweld

namespace foliweld {
namespace {

// A silent console sends nothing, whatever it is given and however the run ends, and so cannot
// fail; a terminal that takes no erase gets none, with every other byte as before.
TEST(ConsoleTest, SilentSendsNothingAndADumbTerminalGetsNoErase) {
  for (bool terminal : {true, false}) {
    FakeHost host;
    host.SetTerminal(terminal);
    host.FailConsole(1);
    Runtime runtime(host);
    runtime.console().SetSilent();
    uint16_t counter = 1;
    const int code = test_support::ExitCodeOf([&] {
      ShowProgress(runtime.console(), "COMV.TXT", counter, false);
      runtime.console().WriteText("text");
      runtime.console().WriteLineEnd();
      runtime.console().Flush();
      runtime.Fatal("Unable to Open C:\\X.TXT; Error=2");
    });
    EXPECT_EQ(255, code);
    EXPECT_EQ("", host.console());
    EXPECT_EQ(0u, host.Count(HostEvent::kConsole));
    EXPECT_EQ("foliweld: error: Unable to Open C:\\X.TXT; Error=2\n", host.errors());
  }
  for (bool dumb : {false, true}) {
    FakeHost host;
    host.SetTerminal(true);
    if (dumb) host.SetDumbTerminal();
    Runtime runtime(host);
    uint16_t counter = 1;
    ShowProgress(runtime.console(), "COMV.TXT", counter, false);
    EXPECT_EQ(123, test_support::ExitCodeOf([&] {
                runtime.RuntimeErrorStop(123, CodeLocation{1, 1});
              }));
    const char* erase = dumb ? "" : "\x1b[K";
    std::string expected = "         1   COMV.TXT";
    expected += erase;
    expected += "\r";
    expected += erase;
    expected += "Runtime error 123 at 0001:0001.\r\n";
    EXPECT_EQ(expected, host.console());
  }
}

}  // namespace
}  // namespace foliweld
