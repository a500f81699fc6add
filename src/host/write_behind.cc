#include "host/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/write_all.h"

namespace foliweld {

// The writer's stack: it only calls write.
static constexpr size_t kWriterStack = size_t{64} * 1024;
// How long the writer, finding nothing to do, looks again before it sleeps: several times what
// the program takes to fill a block, and about as long as it takes from one copy to the next.
// Waking a sleeping thread costs more than the write it would do (and the system may run it on
// the program's processor, after the program), so it does not sleep between the blocks of a
// copy, nor between the copies of a run.
static constexpr std::chrono::microseconds kWriterLooks{100};
// Far longer than the system takes to write a block into a file while the writer runs: a wait
// for the writer that lasts longer than this for each block under way means that it does not
// run, on a machine busy with other work (a parallel build), and then writing on the side does
// not pay.
static constexpr std::chrono::microseconds kBlockWrite{50};
// And as long for the writer to wake, or to start, added to every wait.
static constexpr std::chrono::microseconds kWakeUp{1000};

// How many writes are taken between two looks at how busy the machine is: some megabytes.
static constexpr uint64_t kWritesBetweenLooks = 64;

// Whether the machine has a processor to spare for the writer: fewer threads ready to run than
// processors, besides the `own` of this process. The count is the system's of this moment
// (/proc/loadavg); a machine that does not tell has room.
static bool MachineHasRoom(long own) {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[129];
  const ssize_t n = read(fd, text, 128);
  close(fd);
  if (n <= 0) return true;
  // "0.52 0.58 0.59 2/241 1305": the count before the slash, after the third blank.
  ssize_t at = 0;
  for (int blanks = 0; at < n && blanks < 3; ++at) blanks += text[at] == ' ';
  long running = 0;
  const ssize_t digits_from = at;
  for (; at < n && text[at] >= '0' && text[at] <= '9'; ++at) {
    running = running * 10 + (text[at] - '0');
  }
  if (at == digits_from || at == n || text[at] != '/') return true;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  return processors <= 0 || running - own < processors - 1;
}

static inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

WriteBehind::~WriteBehind() {
  if (!started_) return;
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  pthread_join(thread_, nullptr);
}

bool WriteBehind::Start() {
  if (refused_ || !(ignore_load_ || MachineHasRoom(1))) {  // the program itself runs
    refused_ = true;
    return false;
  }
  // From malloc, which answers a refusal with null: operator new, even its nothrow form, calls the
  // run's handler for memory that cannot be had, which stops the run.
  blocks_.reset(static_cast<Block*>(std::aligned_alloc(alignof(Block), kBlocks * sizeof(Block))));
  // Touched at once, so that the memory of a run does not depend on how many of them it uses.
  if (blocks_ != nullptr) {
    std::memset(static_cast<void*>(blocks_.get()), 0, kBlocks * sizeof(Block));
  }
  pthread_attr_t attributes;
  bool made = blocks_ != nullptr && pthread_attr_init(&attributes) == 0;
  if (made) {
    made = pthread_attr_setstacksize(&attributes, kWriterStack) == 0 &&
           pthread_create(&thread_, &attributes, &WriteBehind::Run, this) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!made) {
    blocks_.reset();
    refused_ = true;
    return false;
  }
  started_ = true;
  NoteWoken();
  return true;
}

bool WriteBehind::Take(int fd, const uint8_t* data, uint32_t size) {
  if (given_up_ || size > kBlockSize || (!started_ && !Start())) return false;
  const uint64_t head = head_.load(std::memory_order_relaxed);
  if (head % kWritesBetweenLooks == kWritesBetweenLooks - 1 && !ignore_load_ &&
      !MachineHasRoom(2)) {
    given_up_ = true;  // the program and the writer run
    return false;
  }
  WaitForWriter([this, head] { return head - tail_.load() < kBlocks; }, 1);
  Block& block = blocks_[head % kBlocks];
  block.fd = fd;
  block.size = size;
  std::memcpy(block.bytes, data, size);
  head_.store(head + 1);
  if (Tell(writer_sleeping_, work_)) NoteWoken();
  return true;
}

void WriteBehind::Finish() {
  if (!started_) return;
  const uint64_t head = head_.load(std::memory_order_relaxed);
  WaitForWriter([this, head] { return tail_.load() == head; }, head - tail_.load());
}

WriteBehind::Failure WriteBehind::Settle() {
  Finish();
  Failure failure;
  if (failed_.load()) {
    failure = failure_;
    failed_ = false;
  }
  return failure;
}

void* WriteBehind::Run(void* self) {
  static_cast<WriteBehind*>(self)->WriteBlocks();
  return nullptr;
}

void WriteBehind::WriteBlocks() {
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  for (;;) {
    WaitUntil([this, tail] { return head_.load() != tail || stop_.load(); }, kWriterLooks,
              writer_sleeping_, work_);
    if (head_.load() == tail) return;  // told to stop, with nothing left
    const Block& block = blocks_[tail % kBlocks];
    if (!failed_.load(std::memory_order_relaxed)) {
      if (int error = WriteAll(block.fd, reinterpret_cast<const char*>(block.bytes), block.size)) {
        failure_ = Failure{tail + 1, error};
        failed_ = true;
      }
    }
    tail_.store(++tail);
    Tell(program_sleeping_, done_);
  }
}

// A writer just woken (or started) may first have to wait for its turn on the program's own
// processor, where the system likes to run a thread that another woke: that wait says nothing of
// the machine, and the program sleeps then without giving up.
template <typename Ready>
void WriteBehind::WaitForWriter(Ready ready, uint64_t under_way) {
  const auto looking = kWakeUp + static_cast<int64_t>(under_way) * kBlockWrite;
  const bool not_run_since_woken = woken_ && tail_.load() == woken_at_;
  if (WaitUntil(ready, looking, program_sleeping_, done_) && !not_run_since_woken &&
      !ignore_load_) {
    given_up_ = true;
  }
  if (tail_.load() != woken_at_) woken_ = false;
}

template <typename Ready>
bool WriteBehind::WaitUntil(Ready ready, std::chrono::microseconds looking,
                            std::atomic<bool>& sleeping, std::condition_variable& wake) {
  if (ready()) return false;
  const auto until = std::chrono::steady_clock::now() + looking;
  do {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return false;
      Pause();
    }
  } while (std::chrono::steady_clock::now() < until);
  std::unique_lock<std::mutex> lock(mutex_);
  sleeping = true;
  wake.wait(lock, ready);
  sleeping = false;
  return true;
}

// The other side may have found nothing to do and gone to sleep: it is woken. Its flag is set
// before it looks for the last time, and the change told here made before the flag is read, so
// one of the two sees the other.
bool WriteBehind::Tell(std::atomic<bool>& sleeping, std::condition_variable& wake) {
  if (!sleeping.load()) return false;
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake.notify_one();
  return true;
}

}  // namespace foliweld
