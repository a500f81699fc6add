#include "host/write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace foliweld {

// The writer's stack: it only calls write.
static constexpr size_t kWriterStack = size_t{64} * 1024;
// How often the writer, finding nothing to do, looks again before it sleeps (some 50
// microseconds, a few times what the program takes to fill a block): waking a sleeping thread
// costs more than the write it would do, so it does not sleep between the blocks of a copy.
static constexpr int kWriterSpins = 2000;
// The program waits only for the writes under way, which end soon: it sleeps only when they take
// far longer than the blocks' writes do.
static constexpr int kProgramSpins = 40000;

static inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Writes every byte, as the host's own writes do; answers 0 or the error.
static int WriteEvery(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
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
  if (refused_) return false;
  // From malloc, which answers a refusal with null: operator new, even its nothrow form, calls the
  // run's handler for memory that cannot be had, which stops the run.
  blocks_.reset(static_cast<Block*>(std::aligned_alloc(alignof(Block), kBlocks * sizeof(Block))));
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
  return true;
}

bool WriteBehind::Take(int fd, const uint8_t* data, uint32_t size) {
  if (size > kBlockSize || (!started_ && !Start())) return false;
  const uint64_t head = head_.load(std::memory_order_relaxed);
  WaitUntil([this, head] { return head - tail_.load() < kBlocks; }, kProgramSpins,
            program_sleeping_, done_);
  Block& block = blocks_[head % kBlocks];
  block.fd = fd;
  block.size = size;
  std::memcpy(block.bytes, data, size);
  head_.store(head + 1);
  Tell(writer_sleeping_, work_);
  return true;
}

void WriteBehind::Finish() {
  if (!started_) return;
  const uint64_t head = head_.load(std::memory_order_relaxed);
  Tell(writer_sleeping_, work_);
  WaitUntil([this, head] { return tail_.load() == head; }, kProgramSpins, program_sleeping_, done_);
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
    WaitUntil([this, tail] { return head_.load() != tail || stop_.load(); }, kWriterSpins,
              writer_sleeping_, work_);
    if (head_.load() == tail) return;  // told to stop, with nothing left
    const Block& block = blocks_[tail % kBlocks];
    if (!failed_.load(std::memory_order_relaxed)) {
      if (int error = WriteEvery(block.fd, block.bytes, block.size)) {
        failure_ = Failure{tail + 1, error};
        failed_ = true;
      }
    }
    tail_.store(++tail);
    Tell(program_sleeping_, done_);
  }
}

template <typename Ready>
void WriteBehind::WaitUntil(Ready ready, int spins, std::atomic<bool>& sleeping,
                            std::condition_variable& wake) {
  for (int i = 0; i < spins; ++i) {
    if (ready()) return;
    Pause();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  sleeping = true;
  wake.wait(lock, ready);
  sleeping = false;
}

// The other side may have found nothing to do and gone to sleep: it is woken. Its flag is set
// before it looks for the last time, and the change told here made before the flag is read, so
// one of the two sees the other.
void WriteBehind::Tell(std::atomic<bool>& sleeping, std::condition_variable& wake) {
  if (!sleeping.load()) return;
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake.notify_one();
}

}  // namespace foliweld
