/*
 * Fills the identifier table by reading the index twice through one loop, ReadPass, which hands
 * each parsed line to the step of that pass. The first pass must be complete before the second:
 * QualifyLine knows an ambiguous identifier by the kNoBlock value that RegisterLine left in its
 * entry. The steps take no arguments, since the fields of the current line are members that the
 * next parse overwrites. Adds are followed by CheckAdd, which returns only when the run may go on.
 */
#include "index/index_loader.h"

#include "files/text_file.h"
#include "index/index_line.h"
#include "index/page_ref.h"
#include "runtime/progress.h"

namespace foliweld {

static constexpr CodeLocation kTableFull{kIndexSegment, 0x0002};
static constexpr CodeLocation kEndTest{kIndexSegment, 0x0003};
static constexpr CodeLocation kLineRead{kIndexSegment, 0x0004};
static constexpr CodeLocation kClose{kIndexSegment, 0x0005};

void CheckAdd(RunState& run, std::string_view key, const FilePlace& place) {
  uint16_t status = run.IdentTable.TakeStatus();
  // Codes from 20000 pass, a duplicate key's among them, so a caller that made a record for the
  // add must release it itself.
  if (status == 0 || status >= 20000) return;
  if (status == StatusNoRoom) run.runtime.RuntimeErrorStop(kOutOfMemory, kTableFull);
  Text message("Unable to add ");
  message.Append(key);
  run.runtime.Fatal(message, place);
}

namespace {

// One call of the loader: the index file, its line counter and the fields of the current line.
class IndexLoad {
 public:
  IndexLoad(RunState& run, std::string_view fileName) : run_(run), file_name_(fileName) {}

  void Run() {
    Console& console = run_.runtime.console();
    console.WriteLineEnd();
    console.WriteText("Loading Identifiers:");
    console.WriteLineEnd();
    ReadPass(&IndexLoad::RegisterLine);
    ShowProgress(console, file_name_, counter_, false);
    ReadPass(&IndexLoad::QualifyLine);
    ShowProgress(console, file_name_, counter_, true);
  }

 private:
  using LineStep = void (IndexLoad::*)();

  void ReadPass(LineStep step) {
    Runtime& runtime = run_.runtime;
    SetFileName(runtime, file_, file_name_);
    AttachTextBuffer(file_, 32768);
    OpenTextRead(file_);
    if (step == &IndexLoad::RegisterLine) WarnIfNameAmbiguous(file_, {}, false);
    if (runtime.TakeIoStatus() != 0) {
      Text message("Unable to open ");
      message.Append(file_name_);
      runtime.Fatal(message);
    }
    if (step == &IndexLoad::RegisterLine) {  // the first pass reports the lines it cuts
      file_.warn_cut_lines = true;
      run_.files_read.NoteIndex(file_.path, runtime.host().IdentityOf(file_.handle));
    }
    // Starts again in each pass; comments and empty lines count too, so a file of 250 lines ends
    // at 251.
    counter_ = 1;
    while (true) {
      bool at_end = AtEndOfText(file_);
      // Checked before at_end is used, so that a failed read stops the run with its error and does
      // not pass for the end.
      runtime.CheckIo(kEndTest);
      if (at_end) break;
      ReadTextLine(file_, line_);
      runtime.CheckIo(kLineRead);
      ShowProgress(runtime.console(), file_name_, counter_, false);
      if (line_.Empty() || line_.At(1) == ';') continue;
      ParseIndexLine(line_, page_text_, name_, object_name_);
      (this->*step)();
    }
    CloseTextFile(file_);
    runtime.CheckIo(kClose);
    ReleaseTextBuffer(file_);
  }

  // Pass 1: the identifier and its object.
  void RegisterLine() {
    if (name_.Empty()) return;
    NameTable& table = run_.IdentTable;
    TableValue value = kNoBlock;
    if (!table.FindOrAdd(name_, &value, [this] { return NewRecord(); })) {
      CheckAdd(run_, name_, Place());
      ++run_.IdentCount;
    } else if (value != kNoBlock) {
      // With "A 1", "A 2", "A 3" the second line releases the record of the first and clears the
      // value; the third finds kNoBlock and changes nothing, so no record is released twice.
      ReleasePageRef(run_.runtime, value);
      table.Update(name_, kNoBlock);
    }
    if (object_name_.Empty()) return;
    Text object_key(object_name_);
    object_key.Append('.');
    if (table.FindOrAdd(object_key, &value, [] { return kNoBlock; })) return;
    CheckAdd(run_, object_key, Place());
    ++run_.ObjectCount;
  }

  // Pass 2: the qualified name of an ambiguous identifier.
  void QualifyLine() {
    if (name_.Empty() || object_name_.Empty()) return;
    NameTable& table = run_.IdentTable;
    TableValue value = kNoBlock;
    // A value here means that one line alone gave the identifier, which then needs no qualified
    // name.
    if (!table.Find(name_, &value) || value != kNoBlock) return;
    // Counted before the add, so a repeated "T.A" counts though the table refuses it.
    ++run_.QualifiedCount;
    Text qualified(object_name_);
    qualified.Append('.');
    qualified.Append(name_);
    HeapRef ref = NewRecord();
    table.Add(qualified, ref);
    // Read before CheckAdd, which takes and clears the status; without this copy the record of a
    // refused duplicate would stay on the heap.
    uint16_t status = table.Status;
    CheckAdd(run_, qualified, Place());
    if (status != 0) ReleasePageRef(run_.runtime, ref);
  }

  // The index line being loaded, for the lines on standard error about it.
  FilePlace Place() const { return FilePlace{file_.path, false, file_.lines_read}; }

  // A page record of the line's page text; the run notes the line that made it.
  HeapRef NewRecord() {
    HeapRef ref = NewPageRef(run_.runtime, page_text_);
    run_.origins.Note(ref, file_.lines_read);
    return ref;
  }

  RunState& run_;
  Name file_name_;
  TextFile file_;
  uint16_t counter_ = 1;
  Text line_;
  Text page_text_;
  Name name_;
  Name object_name_;
};

}  // namespace

void LoadIdentifiers(RunState& run, std::string_view fileName) { IndexLoad(run, fileName).Run(); }

}  // namespace foliweld
