#include "convert/help_converter.h"

#include <algorithm>

#include "convert/line_kind.h"
#include "convert/topic_matcher.h"
#include "files/whole_lines.h"
#include "runtime/progress.h"
#include "text/case_fold.h"
#include "text/file_name.h"
#include "text/number_text.h"

namespace foliweld {

static constexpr CodeLocation kEndTest{kConverterSegment, 0x0001};
static constexpr CodeLocation kLineRead{kConverterSegment, 0x0002};
static constexpr CodeLocation kLineWrite{kConverterSegment, 0x0003};
static constexpr CodeLocation kBlockWrite{kConverterSegment, 0x0004};
static constexpr CodeLocation kMarkerEndTest{kConverterSegment, 0x0005};
static constexpr CodeLocation kMarkerRead{kConverterSegment, 0x0006};
static constexpr CodeLocation kInClose{kConverterSegment, 0x0007};
static constexpr CodeLocation kOutClose{kConverterSegment, 0x0008};

void CheckOpen(Runtime& runtime, std::string_view name, const FilePlace& place) {
  if (runtime.IoStatus == 0) return;
  Name shown(name);
  Text message("Unable to Open ");
  message.Append(shown);
  message.Append("; Error=");
  message.Append(LongToText(runtime.TakeIoStatus()));
  runtime.Fatal(message, place);
}

void FlushPendingBlock(Runtime& runtime, ConversionState& state) {
  if (state.PendingBlock.Empty()) return;
  WriteLine(state.OutFile, state.PendingBlock);  // the block's text and a line end
  runtime.CheckIo(kBlockWrite);
  state.PendingBlock.Clear();
}

namespace {

// The name of the copy: the directory of the source, its base name and ".NEW". A source in a
// root directory ("C:\") already has its backslash. Longer than a name may be when the source's
// name is near its limit: the caller refuses such a copy rather than write another file.
Text CopyNameOf(std::string_view in_name) {
  Text directory = DirectoryPart(in_name);
  Text copy(directory);
  if (directory.Empty() || directory.View().back() != '\\') copy.Append('\\');
  copy.Append(BaseNamePart(in_name));
  copy.Append(".NEW");
  return copy;
}

// The text of an include name up to and including its last file-name separator.
std::string_view DirectoryPrefix(std::string_view name) {
  for (size_t i = name.size(); i > 0; --i) {
    if (IsFileNameSeparator(name[i - 1])) return name.substr(0, i);
  }
  return std::string_view();
}

class Conversion {
 public:
  Conversion(RunState& run, ConversionState& state, uint16_t depth)
      : run_(run), runtime_(run.runtime), state_(state), depth_(depth), national_() {}

  void Run(std::string_view name) {
    FormNames(name);
    OpenFiles();
    NoteFilesOpened();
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
    const Text copy = CopyNameOf(state_.InName);
    copy_name_cut_ = copy.Length() > Name::kCapacity;
    state_.OutName = copy;
    Text label = PadLeft(FileNamePart(state_.InName), 12, ' ');
    label.Append(" -> ");
    label.Append(FileNamePart(state_.OutName));
    state_.ProgressLabel = label;
  }

  // Refusals come in this order, each only when none before it applies: a nesting too deep, a
  // source that cannot be opened, then the first refusal of converting it (see Refusal), then a
  // copy that cannot be created.
  void OpenFiles() {
    if (depth_ >= kMaxIncludeDepth) {
      runtime_.Fatal(JoinText("Includes nested too deeply: ", state_.InName), IncludePlace());
    }
    SetFileName(runtime_, state_.InFile, state_.InName);
    SetFileName(runtime_, state_.OutFile, state_.OutName);
    if (depth_ != 0) {
      AttachTextBuffer(state_.InFile, 16384);
      AttachTextBuffer(state_.OutFile, 16384);
    }
    OpenTextRead(state_.InFile);
    WarnIfNameAmbiguous(state_.InFile, IncludePlace(), false);
    CheckOpen(runtime_, state_.InName, IncludePlace());
    state_.in_identity = runtime_.host().IdentityOf(state_.InFile.handle);
    if (const Text refusal = Refusal(); !refusal.Empty()) runtime_.Fatal(refusal, IncludePlace());
    CreateTextWrite(state_.OutFile, &state_.InFile);
    WarnIfNameAmbiguous(state_.OutFile, IncludePlace(), true);
    CheckOpen(runtime_, state_.OutName, IncludePlace());
    state_.out_identity = runtime_.host().IdentityOf(state_.OutFile.handle);
    state_.written->Note(state_.out_identity, state_.in_identity, state_.InName);
  }

  // The message that refuses to convert the open source, empty when none does. In this order:
  // a source that an including conversion reads (a circular include); a source that is being
  // written (a copy of an including conversion, or standard output's file); a copy whose name is
  // too long; a copy that would overwrite a file being read or written (the source itself, a file
  // of an including conversion, standard output's file); a copy that this run wrote for another
  // source. The including conversions are walked once.
  Text Refusal() const {
    const FileIdentity& source = state_.in_identity;
    FileIdentity copy;
    const bool copy_exists =
        !copy_name_cut_ && runtime_.host().FindCopyIdentity(state_.OutName, &copy);
    bool circular = false;
    bool source_written = state_.written->IsConsole(source);
    bool copy_in_use = copy_exists && (copy == source || state_.written->IsConsole(copy));
    for (const ConversionState* up = state_.includer; up != nullptr; up = up->includer) {
      circular = circular || up->in_identity == source;
      source_written = source_written || up->out_identity == source;
      copy_in_use =
          copy_in_use || (copy_exists && (copy == up->in_identity || copy == up->out_identity));
    }
    if (circular) return JoinText("Circular include of ", state_.InName);
    if (source_written) return InUse(state_.InName);
    if (copy_name_cut_) return RefusalOf(": the name of its copy is too long");
    if (copy_in_use) return InUse(state_.OutName);
    const Name* other = copy_exists ? state_.written->SourceOfOtherCopy(copy, source) : nullptr;
    if (other == nullptr) return Text();
    Text message = RefusalOf(": ");
    message.Append(state_.OutName);
    message.Append(" is the copy of ");
    message.Append(*other);
    return message;
  }

  // The include line that named this file, which the lines on standard error about it point to;
  // none for the top-level file.
  FilePlace IncludePlace() const {
    if (state_.includer == nullptr) return {};
    const TextFile& including = state_.includer->InFile;
    return FilePlace{including.path, false, including.lines_read};
  }

  // The source reports the lines it cuts, and the run learns where the files lie on disk and
  // which files they are.
  void NoteFilesOpened() {
    state_.InFile.warn_cut_lines = true;
    FilesRead& files = run_.files_read;
    files.NoteSource(state_.InFile.path, state_.in_identity);
    files.NoteCopy(state_.out_identity);
    if (depth_ == 0) files.NoteTopFiles(state_.InFile.path, state_.OutFile.path);
  }

  // "Unable to convert " + the source's name + `why`: the start of every refusal of a file.
  Text RefusalOf(std::string_view why) const {
    Text message = JoinText("Unable to convert ", state_.InName);
    message.Append(why);
    return message;
  }
  // The refusal of a file that must not be touched: the source itself, or its copy.
  Text InUse(std::string_view file) const {
    Text message = RefusalOf(": ");
    message.Append(file);
    message.Append(" is in use");
    return message;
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

  LineContext Context() const { return ContextOf(state_, national_); }

  // Most lines pass unchanged: they are copied as they stand, as many at a time as lie in the
  // input buffer, and their progress is shown after them at once, counters and all (nothing
  // between reaches the host). Topic and bias directives, comments, old block markers and
  // searched lines are handled where they lie as well, as the line loop would: only an include
  // directive, which reads and writes more, stops the copy.
  void CopyUnchangedLines() {
    if (!run_.whole_line_copy) return;
    LineContext context = Context();
    LineMarks marks = MarksOf(context);
    LineKind kind = LineKind::kOther;
    auto choose = [this, &context, &kind](std::string_view line) {
      LineClass line_class = ClassifyLine(line, context);
      kind = line_class.kind;
      if (line_class.unchanged) return LineChoice::kTake;
      if (kind == LineKind::kInclude) return LineChoice::kStop;
      // A marker is handled here only when the line after it has begun in the buffer: the line
      // loop looks for that line at once, and at the end of the file asks the file once more.
      if (kind == LineKind::kOldMarker && !LineFollowsInBuffer(line)) return LineChoice::kStop;
      return LineChoice::kHandle;
    };
    auto handle = [this, &context, &marks, &kind](std::string_view line) {
      HandleWholeLine(line, kind);
      context = Context();  // a block may wait now, a search be under way, or a line be dropped
      marks = MarksOf(context);
    };
    uint32_t copied =
        CopyWholeLines(state_.InFile, state_.OutFile, UINT32_MAX, marks, choose, handle);
    ShowProgressOfLines(runtime_.console(), state_.ProgressLabel, state_.LineCounter, copied);
  }

  // Whether the input buffer holds more than the line end after `line`, which lies in it.
  bool LineFollowsInBuffer(std::string_view line) const {
    const TextFile& in = state_.InFile;
    const char* after = line.data() + line.size();
    return after + 2 < reinterpret_cast<const char*>(in.buffer) + in.end;
  }

  // A line that lies whole in the input buffer, handled where it lies, as a view of it. Kept out
  // of the copy's loop, which stays small: a line comes here once in several.
  [[gnu::noinline]] void HandleWholeLine(std::string_view line, LineKind kind) {
    if (ConvertLine(kind, line)) WriteOut(line);
  }

  void ConvertLines() {
    for (CopyUnchangedLines(); !AtEnd(kEndTest); CopyUnchangedLines()) {
      ReadLine(kLineRead);
      // The line after an old block marker is read at once; at the end of the file the loop's
      // own end test then asks the file once more.
      if (ConvertReadLine() == LineKind::kOldMarker && !AtEnd(kMarkerEndTest)) {
        ReadLine(kMarkerRead);
        ConvertReadLine();
      }
    }
  }

  // Converts the line read into Line and writes it unless it is dropped; answers its kind.
  LineKind ConvertReadLine() {
    const LineClass line = ClassifyLine(state_.Line, Context());
    // An include directive is rewritten in Line.
    if (line.unchanged || ConvertLine(line.kind, state_.Line)) WriteOut(state_.Line);
    return line.kind;
  }

  void WriteOut(std::string_view line) {
    WriteLine(state_.OutFile, line);
    runtime_.CheckIo(kLineWrite);
  }

  // Does what line, of its kind, needs before it is written; false when it is not written. An old
  // block marker writes the waiting block and is dropped, and so is the line after it, whatever
  // that line holds: the context gives it the kind AfterOldMarker. An include directive must be
  // the line read, in Line, which it rewrites.
  bool ConvertLine(LineKind kind, std::string_view line) {
    switch (kind) {
      case LineKind::kOldMarker:
        FlushPendingBlock(runtime_, state_);
        state_.after_old_marker = true;
        return false;
      case LineKind::kAfterOldMarker:
        state_.after_old_marker = false;
        return false;
      case LineKind::kComment:
        FlushPendingBlock(runtime_, state_);
        Search(line);
        return true;
      case LineKind::kOther:
        Search(line);
        return true;
      case LineKind::kBias:
        ReadBias(line);
        return true;
      case LineKind::kInclude:
        ConvertInclude();
        return true;
      case LineKind::kTopic:
        FlushPendingBlock(runtime_, state_);
        MatchTopicLine(run_, state_, line);
        return true;
    }
    return true;
  }

  void Search(std::string_view line) {
    if (state_.SearchName.Empty()) return;
    state_.UpperLine = UpperText(line);
    SearchTopicText(run_, state_);
  }

  void ReadBias(std::string_view line) {
    state_.UpperLine = UpperText(line);
    ParsedInt bias = TextToInt(TrimmedView(kBiasDirective.ArgumentOf(state_.UpperLine)));
    if (bias.error == 0) run_.TopicBias = bias.value;
  }

  // The included file is converted while this call waits, once for each level of nesting: what
  // its name takes is kept in this file's state (the name in UpperLine, the rewritten directive in
  // Line), not on the stack.
  void ConvertInclude() {
    NameIncludedFile();
    ConvertHelpFile(run_, state_.UpperLine, static_cast<uint16_t>(depth_ + 1), &state_);
  }

  // UpperLine := the include name (upper case); Line := the directive naming the copy.
  [[gnu::noinline]] void NameIncludedFile() {
    Text& include_name = state_.UpperLine;
    include_name = UpperText(state_.Line);
    include_name.Assign(TrimmedView(kIncludeDirective.ArgumentOf(include_name)));
    // Help trees written on Linux name their files with "/": it separates as "\" does, and the
    // directive, the copy's name and the progress label are written with "\".
    std::replace(include_name.Data(), include_name.Data() + include_name.Length(), '/', '\\');
    Text& line = state_.Line;
    line.SetLength(static_cast<int>(kIncludeDirective.WordOf(line).size()));
    line.Append(DirectoryPrefix(include_name));
    line.Append(BaseNamePart(include_name));
    line.Append(".NEW");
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
  const NationalFolds national_;  // see SearchFindsName and MarksOf
  bool copy_name_cut_ = false;    // the copy's name is longer than a name may be
};

}  // namespace

Name ConvertHelpFile(RunState& run, std::string_view name, uint16_t depth,
                     const ConversionState* includer) {
  ConversionState state;
  state.includer = includer;
  if (includer != nullptr) {
    state.written = includer->written;
    Conversion(run, state, depth).Run(name);
  } else {
    WrittenCopies written(run.runtime.host());
    state.written = &written;
    Conversion(run, state, depth).Run(name);
  }
  return state.OutName;
}

}  // namespace foliweld
