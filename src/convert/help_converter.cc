#include "convert/help_converter.h"

#include <cstring>

#include "convert/topic_matcher.h"
#include "files/whole_lines.h"
#include "runtime/progress.h"
#include "text/case_fold.h"
#include "text/file_name.h"
#include "text/number_text.h"

namespace foliweld {

static constexpr CodeLocation kEndTest{3, 0x0001};
static constexpr CodeLocation kLineRead{3, 0x0002};
static constexpr CodeLocation kLineWrite{3, 0x0003};
static constexpr CodeLocation kBlockWrite{3, 0x0004};
static constexpr CodeLocation kMarkerEndTest{3, 0x0005};
static constexpr CodeLocation kMarkerRead{3, 0x0006};
static constexpr CodeLocation kInClose{3, 0x0007};
static constexpr CodeLocation kOutClose{3, 0x0008};

void CheckOpen(Runtime& runtime, std::string_view name) {
  if (runtime.IoStatus == 0) return;
  Name shown(name);
  Text message("Unable to Open ");
  message.Append(shown);
  message.Append("; Error=");
  message.Append(LongToText(runtime.TakeIoStatus()));
  runtime.Fatal(message);
}

void FlushPendingBlock(Runtime& runtime, ConversionState& state) {
  if (state.PendingBlock.Empty()) return;
  WriteText(state.OutFile, state.PendingBlock);
  WriteLineEnd(state.OutFile);
  runtime.CheckIo(kBlockWrite);
  state.PendingBlock.Clear();
}

namespace {

// The name of the copy: the directory of the source, its base name and ".NEW". A source in a
// root directory ("C:\") already has its backslash.
Name CopyNameOf(std::string_view in_name) {
  Text directory = DirectoryPart(in_name);
  Text copy(directory);
  if (directory.Empty() || directory.View().back() != '\\') copy.Append('\\');
  copy.Append(BaseNamePart(in_name));
  copy.Append(".NEW");
  return Name(copy);
}

// The text of an include name up to and including its last file-name separator.
std::string_view DirectoryPrefix(std::string_view name) {
  for (size_t i = name.size(); i > 0; --i) {
    if (IsFileNameSeparator(name[i - 1])) return name.substr(0, i);
  }
  return std::string_view();
}

// A comparison of known length, which the compiler makes in a few instructions.
template <size_t N>
bool StartsWith(std::string_view text, const char (&prefix)[N]) {
  return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

// The first (at most) 9 characters of a line upper-cased: all that the kind tests look at.
struct LineHead {
  explicit LineHead(const Text& line) {
    length = line.Length() < 9 ? line.Length() : 9;
    for (int i = 0; i < length; ++i) {
      chars[i] = static_cast<char>(UpcaseChar(static_cast<uint8_t>(line.Data()[i])));
    }
  }
  std::string_view View() const { return std::string_view(chars, length); }
  char chars[9];
  int length;
};

// The first line of an old manual page block, which is dropped with the line after it.
bool IsManPageMarker(std::string_view line) {
  if (line.size() != 9) return false;
  for (size_t i = 0; i < 9; ++i) {
    if (UpcaseChar(static_cast<uint8_t>(line[i])) != static_cast<uint8_t>(";!MANPAGE"[i])) {
      return false;
    }
  }
  return true;
}

// Whether the conversion writes a line as it reads it, with nothing else to do: an ordinary line
// that the search (if one is on) would not find the name in, or a comment with no block
// waiting to be written before it that does not start an old manual page block. Made for a run
// of such lines, along which neither the waiting block nor the search changes.
class UntouchedLine {
 public:
  UntouchedLine(const ConversionState& state, bool national_dot)
      : block_waiting_(!state.PendingBlock.Empty()),
        search_name_(state.SearchName.View()),
        national_dot_(national_dot) {}

  bool operator()(std::string_view line) const {
    uint8_t first = line.empty() ? 0 : static_cast<uint8_t>(line[0]);
    if (first == ';') {
      if (block_waiting_ || IsManPageMarker(line)) return false;
    } else if (UpcaseChar(first) == '!') {
      return false;  // a directive, as the line is folded
    }
    return search_name_.empty() || !SearchFindsName(line, search_name_, national_dot_);
  }

 private:
  bool block_waiting_;
  std::string_view search_name_;
  bool national_dot_;
};

class Conversion {
 public:
  Conversion(RunState& run, ConversionState& state, uint16_t depth)
      : run_(run),
        runtime_(run.runtime),
        state_(state),
        depth_(depth),
        national_dot_(NationalCharacterFoldsToDot()) {}

  void Run(std::string_view name) {
    FormNames(name);
    OpenFiles();
    state_.SearchName.Clear();
    state_.PendingBlock.Clear();
    state_.LineCounter = 1;
    ConvertLines();
    FlushPendingBlock(runtime_, state_);
    CloseFiles();
  }

 private:
  void FormNames(std::string_view name) {
    Name given(name);
    state_.InName = ExpandPath(runtime_.host(), given);
    state_.OutName = CopyNameOf(state_.InName);
    Text label = PadLeft(FileNamePart(state_.InName), 12, ' ');
    label.Append(" -> ");
    label.Append(FileNamePart(state_.OutName));
    state_.ProgressLabel = label;
  }

  void OpenFiles() {
    Host& host = runtime_.host();
    if (depth_ >= kMaxIncludeDepth) {
      runtime_.Fatal(JoinText("Includes nested too deeply: ", state_.InName));
    }
    SetFileName(runtime_, state_.InFile, state_.InName);
    SetFileName(runtime_, state_.OutFile, state_.OutName);
    if (depth_ != 0) {
      AttachTextBuffer(state_.InFile, 16384);
      AttachTextBuffer(state_.OutFile, 16384);
    }
    OpenTextRead(state_.InFile);
    CheckOpen(runtime_, state_.InName);
    state_.in_identity = host.IdentityOf(state_.InFile.handle);
    for (const ConversionState* up = state_.includer; up != nullptr; up = up->includer) {
      if (up->in_identity == state_.in_identity) {
        runtime_.Fatal(JoinText("Circular include of ", state_.InName));
      }
    }
    FileIdentity copy;
    if (host.FindIdentity(state_.OutName, &copy) && CopyIsInUse(copy)) {
      Text message = JoinText("Unable to convert ", state_.InName);
      message.Append(": ");
      message.Append(state_.OutName);
      message.Append(" is in use");
      runtime_.Fatal(message);
    }
    CreateTextWrite(state_.OutFile, &state_.InFile);
    CheckOpen(runtime_, state_.OutName);
    state_.out_identity = host.IdentityOf(state_.OutFile.handle);
  }

  // Creating the copy would truncate a file that this or an outer conversion reads or writes.
  bool CopyIsInUse(const FileIdentity& copy) const {
    if (copy == state_.in_identity) return true;
    for (const ConversionState* up = state_.includer; up != nullptr; up = up->includer) {
      if (copy == up->in_identity || copy == up->out_identity) return true;
    }
    return false;
  }

  bool AtEnd(CodeLocation where) {
    bool at_end = AtEndOfText(state_.InFile);
    runtime_.CheckIo(where);
    return at_end;
  }

  void ReadLine(CodeLocation where) {
    ReadTextLine(state_.InFile, state_.Line);
    runtime_.CheckIo(where);
    ShowProgress(runtime_.console(), state_.ProgressLabel, state_.LineCounter, false);
  }

  // Most lines pass unchanged: they are copied as they stand, as many at a time as lie in the
  // input buffer, up to the next line whose progress shows the counter.
  void CopyUntouchedLines() {
    uint32_t most = LinesBeforeCounterShows(state_.LineCounter);
    if (most == 0) return;
    uint32_t copied =
        CopyWholeLines(state_.InFile, state_.OutFile, most, UntouchedLine(state_, national_dot_));
    PassOverLines(runtime_.console(), state_.LineCounter, copied);
  }

  void ConvertLines() {
    for (CopyUntouchedLines(); !AtEnd(kEndTest); CopyUntouchedLines()) {
      ReadLine(kLineRead);
      // Comments begin with ";" and directives with "!" (as the line is folded), so the first
      // character tells most lines apart without folding the rest.
      char first = state_.Line.Empty() ? '\0' : state_.Line.Data()[0];
      if (first == ';') {
        FlushPendingBlock(runtime_, state_);
        if (IsManPageMarker(state_.Line.View())) {
          if (!AtEnd(kMarkerEndTest)) ReadLine(kMarkerRead);
          continue;
        }
      }
      if (UpcaseChar(static_cast<uint8_t>(first)) != '!' || !ConvertDirective()) {
        if (!state_.SearchName.Empty()) {
          state_.UpperLine = UpperText(state_.Line);
          SearchTopicText(run_, state_);
        }
      }
      WriteLine(state_.OutFile, state_.Line);
      runtime_.CheckIo(kLineWrite);
    }
  }

  // Handles a bias, include or topic directive; false for any other line.
  bool ConvertDirective() {
    LineHead head(state_.Line);
    if (StartsWith(head.View(), "!BIAS ")) {
      ReadBias();
    } else if (StartsWith(head.View(), "!INCLUDE ")) {
      ConvertInclude();
    } else if (StartsWith(head.View(), "!TOPIC ")) {
      FlushPendingBlock(runtime_, state_);
      MatchTopicLine(run_, state_);
    } else {
      return false;
    }
    return true;
  }

  void ReadBias() {
    state_.UpperLine = UpperText(state_.Line);
    ParsedInt bias = TextToInt(TrimBlanks(SubText(state_.UpperLine, 6, 255)));
    if (bias.error == 0) run_.TopicBias = bias.value;
  }

  void ConvertInclude() {
    state_.UpperLine = UpperText(state_.Line);
    Text include_name = TrimBlanks(SubText(state_.UpperLine, 10, 255));
    Text rewritten = SubText(state_.Line, 1, 9);
    rewritten.Append(DirectoryPrefix(include_name));
    rewritten.Append(BaseNamePart(include_name));
    rewritten.Append(".NEW");
    state_.Line = rewritten;
    ConvertHelpFile(run_, include_name, static_cast<uint16_t>(depth_ + 1), &state_);
  }

  void CloseFiles() {
    CloseTextFile(state_.InFile);
    runtime_.CheckIo(kInClose);
    ShowProgress(runtime_.console(), state_.ProgressLabel, state_.LineCounter, true);
    ReleaseTextBuffer(state_.InFile);
    CloseTextFile(state_.OutFile);
    runtime_.CheckIo(kOutClose);
    ReleaseTextBuffer(state_.OutFile);
  }

  RunState& run_;
  Runtime& runtime_;
  ConversionState& state_;
  uint16_t depth_;
  bool national_dot_;  // see SearchFindsName
};

}  // namespace

Name ConvertHelpFile(RunState& run, std::string_view name, uint16_t depth,
                     const ConversionState* includer) {
  ConversionState state;
  state.includer = includer;
  Conversion(run, state, depth).Run(name);
  return state.OutName;
}

}  // namespace foliweld
