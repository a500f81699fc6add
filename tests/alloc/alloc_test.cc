// Heap allocations of whole runs. Nothing may be allocated per line read or written: the program
// runs in this process on the real host, inside a generated help tree, at two sizes of the same
// tree that differ only in their number of lines, and every global operator new from the host's
// creation to the end of the run is counted. This binary replaces operator new for that, so it
// is a test executable of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "driver/program.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_system.h"
#include "support/test_support.h"
#include "tree_generator.h"

namespace {

bool counting = false;
uint64_t allocations = 0;

}  // namespace

// Every form of new that the program can reach lands here; memory comes from malloc (which a
// sanitizer build intercepts), so the matching deletes free it.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

struct RunCount {
  int exit_code = -1;
  uint64_t allocations = 0;
};

// Runs the whole program on the real host with dir as its start directory and its console sent
// to /dev/null, counting allocations.
RunCount CountRun(const fs::path& dir) {
  RunCount result;
  int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(start, 0);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  std::fflush(stdout);
  int saved_stdout = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  close(null);

  allocations = 0;
  counting = true;
  {
    foliweld::LinuxHost host;
    foliweld::LinuxSystem system(host);
    result.exit_code = foliweld::RunProgram(host, system);
  }
  counting = false;
  result.allocations = allocations;

  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  EXPECT_EQ(fchdir(start), 0);
  close(start);
  return result;
}

int CountCopies(const fs::path& dir) {
  int copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() == ".NEW") ++copies;
  }
  return copies;
}

class AllocationTest : public testing::Test {
 protected:
  foliweld::test_support::TempDir dir_{"foliweld-alloc"};
  fs::path root_ = dir_.path();
};

TEST_F(AllocationTest, AllocationsOfARunDoNotGrowWithItsLines) {
  // The counter must see the program's allocations, or the comparison below proves nothing. (A
  // call of operator new itself, which unlike a new-expression the compiler may not leave out.)
  counting = true;
  void* probe = ::operator new(sizeof(int));
  counting = false;
  ::operator delete(probe);
  ASSERT_EQ(allocations, 1u) << "the replaced operator new is not the one in use";

  foliweld::bench::TreeOptions small;
  small.files = 24;
  small.help_bytes = 300000;
  foliweld::bench::TreeOptions large = small;
  large.help_bytes = 4 * small.help_bytes;
  foliweld::bench::TreeStats small_tree = foliweld::bench::GenerateTree(root_ / "small", small);
  foliweld::bench::TreeStats large_tree = foliweld::bench::GenerateTree(root_ / "large", large);
  ASSERT_EQ(small_tree.files, large_tree.files);
  ASSERT_GE(large_tree.help_lines, 3 * small_tree.help_lines);

  RunCount small_run = CountRun(root_ / "small");
  RunCount large_run = CountRun(root_ / "large");
  ASSERT_EQ(small_run.exit_code, 0);
  ASSERT_EQ(large_run.exit_code, 0);
  EXPECT_EQ(CountCopies(root_ / "small"), small_tree.files);
  EXPECT_EQ(CountCopies(root_ / "large"), large_tree.files);

  // The trees have the same files, directories and index, so every allocation that a run
  // makes for them happens in both; one made per line would show thousands of times over.
  EXPECT_EQ(large_run.allocations, small_run.allocations)
      << small_tree.help_lines << " lines: " << small_run.allocations << " allocations; "
      << large_tree.help_lines << " lines: " << large_run.allocations << " allocations";
  RecordProperty("small_run_allocations", std::to_string(small_run.allocations));
  RecordProperty("large_run_allocations", std::to_string(large_run.allocations));
}

TEST_F(AllocationTest, CallsOfOperatorNewDoNotGrowWithTheFilesOfARun) {
  // The host keeps what it learns of open files in storage of fixed size, and what it learns of
  // directories in storage of its own that grows with them (malloc and realloc: never operator
  // new, which can end the process when memory is short): a tree of four times the files takes
  // no more calls of operator new.
  foliweld::bench::TreeOptions few;
  few.files = 12;
  few.help_bytes = 200000;
  foliweld::bench::TreeOptions many = few;
  many.files = 48;
  foliweld::bench::TreeStats few_tree = foliweld::bench::GenerateTree(root_ / "few", few);
  foliweld::bench::TreeStats many_tree = foliweld::bench::GenerateTree(root_ / "many", many);
  ASSERT_EQ(many_tree.files, 4 * few_tree.files - 3);  // COMV.TXT is counted in both

  RunCount few_run = CountRun(root_ / "few");
  RunCount many_run = CountRun(root_ / "many");
  ASSERT_EQ(few_run.exit_code, 0);
  ASSERT_EQ(many_run.exit_code, 0);
  EXPECT_EQ(CountCopies(root_ / "many"), many_tree.files);
  EXPECT_EQ(many_run.allocations, few_run.allocations)
      << few_tree.files << " files: " << few_run.allocations << " calls of operator new; "
      << many_tree.files << " files: " << many_run.allocations << " calls of operator new";
}

}  // namespace
