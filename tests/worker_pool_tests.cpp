// The worker pool under many short runs at every thread count, with pauses
// long enough for its threads to go to sleep between jobs and within them,
// so that a lost wake-up hangs here rather than in a run; and the arithmetic
// state its threads compute in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/processor.h"
#include "sim/worker_pool.h"

namespace torvan {
namespace {

// Ends the test program with a message if it is still alive after the
// limit: a pool that hangs must fail the suite, not stall it.
class Deadline {
 public:
  Deadline(std::chrono::seconds limit, const char* what)
      : watch_([this, limit, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "%s did not finish within %lld s: the pool hangs\n", what,
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watch_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watch_;
};

struct Tally {
  std::vector<int> calls;  // per part, each written by its own thread only
  int parts = 0;           // the parts of the job being run
  int stray = 0;           // calls for a part beyond them
  bool slow = false;       // whether the parts after the first dawdle past the spin
};

void count_call(void* context, int part) {
  Tally& t = *static_cast<Tally*>(context);
  if (part >= t.parts) {
    ++t.stray;  // a fault either way; the count only needs to be non-zero
    return;
  }
  if (t.slow && part > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++t.calls[static_cast<std::size_t>(part)];
}

TEST(WorkerPool, RunsEveryPartOnceAcrossManyShortRunsAtEveryThreadCount) {
  const Deadline deadline(std::chrono::seconds(120), "the pool's runs");
  // Up to 16 parts a job keeps the parts taken as a mask, beyond as a count.
  for (int threads = 1; threads <= 20; threads += threads < 16 ? 1 : 4) {
    for (int run = 0; run < 8; ++run) {
      WorkerPool pool(threads);
      ASSERT_EQ(pool.part_count(), threads);
      Tally tally;
      tally.calls.assign(static_cast<std::size_t>(threads), 0);
      std::vector<int> expected(static_cast<std::size_t>(threads), 0);
      for (int job = 0; job < 40; ++job) {
        // Every part count from one to all, and now and then a pause that
        // sends the threads to sleep before the job or while it runs.
        tally.parts = 1 + (job * 7 + run) % threads;
        tally.slow = job % 13 == 5;
        if (job % 11 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pool.run(&count_call, &tally, tally.parts);
        for (int part = 0; part < tally.parts; ++part) ++expected[static_cast<std::size_t>(part)];
        ASSERT_EQ(tally.calls, expected) << threads << " threads, run " << run << ", job " << job;
      }
      EXPECT_EQ(tally.stray, 0);
      // The whole pool, as the step engine runs it; more parts than threads are all of them.
      tally.parts = threads;
      pool.run(&count_call, &tally, threads + 3);
      pool.run(&count_call, &tally);
      for (int& calls : expected) calls += 2;
      ASSERT_EQ(tally.calls, expected) << threads << " threads, run " << run;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
struct Seen {
  std::thread::id caller;
  std::vector<std::uint16_t> words;
  std::vector<char> extended;   // whether 1 + 2^-60 differs from 1 there; one byte per part
  std::vector<char> by_worker;  // whether a thread of the pool took the part
};

void look(void* context, int part) {
  Seen& seen = *static_cast<Seen*>(context);
  const auto p = static_cast<std::size_t>(part);
  seen.words[p] = x87_control_word();
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;
  seen.extended[p] = one + tiny != one;
  seen.by_worker[p] = std::this_thread::get_id() != seen.caller;
  // Long enough that the caller cannot take every part itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A thread may start with the precision and rounding its creator had, or
// with a system's own default (53 bits on some): the pool's threads compute
// with 64 bits to nearest whatever the caller's word, and keep its exception
// masks.
TEST(WorkerPool, ThreadsComputeWithTheExtendedPrecisionToNearest) {
  const std::uint16_t own = x87_control_word();
  for (const std::uint16_t start : {std::uint16_t{0x027F}, std::uint16_t{0x0A7F}, std::uint16_t{0x0E7F},
                                    std::uint16_t{0x007F}, std::uint16_t{0x037F}, std::uint16_t{0x0B7F}}) {
    set_x87_control_word(start);
    Seen seen{std::this_thread::get_id(), std::vector<std::uint16_t>(8), std::vector<char>(8), std::vector<char>(8)};
    {
      WorkerPool pool(8);
      pool.run(&look, &seen);
    }
    set_x87_control_word(own);
    const auto expected =
        static_cast<std::uint16_t>((start & ~x87_precision_and_rounding_mask) | x87_extended_to_nearest);
    int by_workers = 0;
    for (std::size_t part = 0; part < 8; ++part) {
      if (!seen.by_worker[part]) continue;  // the caller's word is its own
      ++by_workers;
      EXPECT_EQ(seen.words[part], expected) << std::hex << "starting from " << start;
      EXPECT_TRUE(seen.extended[part]) << std::hex << "starting from " << start;
    }
    EXPECT_GT(by_workers, 0);
  }
}
#endif

}  // namespace
}  // namespace torvan
