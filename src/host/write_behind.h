// Writes done behind the program's back: the bytes of a write to a file are copied into one of a
// few blocks of their own and written by a thread of the host's, while the program goes on
// converting. The system's copy of the bytes into a file costs about as much as the rest of the
// run; done on the side, it costs the run little more than the copy into the block.
//
// The writes are done one at a time, in the order taken, each with the same size as taken. The
// first that fails ends the writing: every write taken after it is dropped, so that the files
// stay as a program that had stopped at the failure leaves them. Settle waits for them all and
// tells which one failed.
//
// The blocks and the thread are had at the first write that is taken, outside the program's
// heap; where the system refuses either, Take answers false and the caller writes itself. So it
// does where the machine has no processor to spare for the writer (a parallel build keeps every
// one busy), as the system's count of threads ready to run tells at the start and every few
// megabytes, and once the program has waited for the writer far longer than the writes under
// way take: the writer would wait for its turn to run, and the program for the writer, instead
// of converting.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "host/host.h"

namespace foliweld {

class WriteBehind {
 public:
  // The largest write taken (a text file's largest buffer) and how many may wait at once.
  static constexpr uint32_t kBlockSize = 32768;
  static constexpr uint32_t kBlocks = 8;
  static_assert(kBlocks <= kMostWritesBehind);

  WriteBehind() = default;
  ~WriteBehind();  // waits for the writes taken
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes the write of `size` bytes at data to fd, waiting while every block waits to be
  // written; false when it is not taken (too large, no block or thread to be had, a busy
  // machine): the caller then writes it itself, after Finish. REQUIRES: no write taken has
  // failed.
  bool Take(int fd, const uint8_t* data, uint32_t size);
  // Waits until every write taken is done or dropped.
  void Finish();
  // Whether a write taken has failed, and the failure not yet answered by Settle.
  bool Failed() const { return failed_.load(); }

  // The failure of a write taken: its number (the first taken is 1) and the system's error.
  struct Failure {
    uint64_t write = 0;
    int error = 0;
  };
  // Finish, answering the failure, if one failed (it is then forgotten: writes may be taken
  // again).
  Failure Settle();

  // How many writes were taken: the number of the last one.
  uint64_t Taken() const { return head_; }

  // Test seam: writes are taken however busy the machine is.
  void IgnoreMachineLoad() { ignore_load_ = true; }

 private:
  struct Block {
    int fd;
    uint32_t size;
    alignas(64) uint8_t bytes[kBlockSize];
  };

  bool Start();
  static void* Run(void* self);
  void WriteBlocks();
  // Waits until `ready` answers true: looking again and again for `looking` first, then asleep
  // until `wake` is told. Answers whether it slept.
  template <typename Ready>
  bool WaitUntil(Ready ready, std::chrono::microseconds looking, std::atomic<bool>& sleeping,
                 std::condition_variable& wake);
  // Tells the other side of a change; answers whether it slept and was woken.
  bool Tell(std::atomic<bool>& sleeping, std::condition_variable& wake);
  // The program waits for the writer (`under_way` writes of it), and gives up writing on the side
  // when that takes far longer than it should.
  template <typename Ready>
  void WaitForWriter(Ready ready, uint64_t under_way);

  struct Release {
    void operator()(Block* blocks) const { std::free(blocks); }
  };
  std::unique_ptr<Block[], Release> blocks_;
  pthread_t thread_{};
  bool started_ = false;
  bool refused_ = false;   // the system refused the blocks or the thread
  bool given_up_ = false;  // the writer was waited for too long: the machine is busy
  bool ignore_load_ = false;

  std::atomic<uint64_t> head_{0};  // writes taken
  std::atomic<uint64_t> tail_{0};  // writes done or dropped
  std::atomic<bool> stop_{false};
  // The writer was woken or started when it had done woken_at_ writes, and may not have run since.
  void NoteWoken() {
    woken_ = true;
    woken_at_ = tail_.load();
  }
  bool woken_ = false;
  uint64_t woken_at_ = 0;
  // The first failure; failed_ tells the writer to drop what follows.
  std::atomic<bool> failed_{false};
  Failure failure_;

  std::mutex mutex_;
  std::condition_variable work_;  // the writer waits here for writes
  std::condition_variable done_;  // the program waits here for room or for the end
  std::atomic<bool> writer_sleeping_{false};
  std::atomic<bool> program_sleeping_{false};
};

}  // namespace foliweld
