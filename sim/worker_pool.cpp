#include "sim/worker_pool.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <system_error>

#include "base/processor.h"

namespace torvan {
namespace {

// A worker that waits spins a while before it sleeps, since a sleeping
// thread takes tens of microseconds to wake. It spins about twice the
// longest of the last few intervals between jobs and never more than
// max_spin: long enough to catch the next job of an unpaced run, short
// enough that a worker with nothing to do soon gives its core back (a
// paced run's jobs come milliseconds apart, and it sleeps at once).
constexpr std::chrono::nanoseconds min_spin{10'000};
constexpr std::chrono::nanoseconds max_spin{300'000};
constexpr std::chrono::nanoseconds yield_after{20'000};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// Spins until done() holds or spin_time has passed; returns done(). After
// the first few microseconds each round offers the core to another thread:
// on a busy machine the thread being waited for may be one that is not
// running.
template <typename Done>
bool spin_until(Done done, std::chrono::nanoseconds spin_time) {
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + spin_time;
  const auto yield_from = start + yield_after;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      relax();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return done();
    if (now >= yield_from) std::this_thread::yield();
  }
}

constexpr std::uint64_t claim_word(std::uint32_t generation, int parts) {
  return std::uint64_t{generation} << 32 | static_cast<std::uint64_t>(parts) << 16;
}
constexpr std::uint32_t generation_of(std::uint64_t claim) { return static_cast<std::uint32_t>(claim >> 32); }
constexpr int parts_of(std::uint64_t claim) { return static_cast<int>((claim >> 16) & 0xFFFF); }
// A job of up to 16 parts keeps in its low 16 bits the parts taken, so that
// every thread can take its own part first (part i for the i-th worker, 0
// for the caller): from one job to the next a thread then works on the
// same stars, which its cache still holds. A larger job keeps there the
// next part to take.
constexpr int most_parts_by_mask = 16;

// The part to take next, preferring home; -1 if none is left.
int part_to_take(std::uint64_t claim, int home) {
  const int parts = parts_of(claim);
  const auto low = static_cast<unsigned>(claim & 0xFFFF);
  if (parts > most_parts_by_mask) return static_cast<int>(low) < parts ? static_cast<int>(low) : -1;
  const unsigned free = ~low & ((1u << parts) - 1);
  if (free == 0) return -1;
  if (home >= 0 && home < parts && ((free >> home) & 1) != 0) return home;
  return std::countr_zero(free);
}

constexpr std::uint64_t taken(std::uint64_t claim, int part) {
  return parts_of(claim) > most_parts_by_mask ? claim + 1 : claim | std::uint64_t{1} << part;
}

}  // namespace

WorkerPool::WorkerPool(int part_count)
    : worker_count_(part_count > 1 ? (part_count < 0xFFFF ? part_count : 0xFFFF) - 1 : 0),
      workers_(std::make_unique<Worker[]>(static_cast<std::size_t>(worker_count_))) {}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  for (int i = 0; i < started_; ++i) post(workers_[static_cast<std::size_t>(i)]);
  for (int i = 0; i < started_; ++i) workers_[static_cast<std::size_t>(i)].thread.join();
}

void WorkerPool::start_workers(int wanted) {
  while (started_ < wanted && !cannot_start_) {
    Worker& w = workers_[static_cast<std::size_t>(started_)];
    try {
      w.thread = std::thread([this, &w] { serve(w); });
      ++started_;
    } catch (const std::system_error&) {
      cannot_start_ = true;
    }
  }
}

void WorkerPool::post(Worker& w) {
  bool sleeping = false;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.posted.store(w.posted.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    sleeping = w.sleeping;
  }
  if (sleeping) w.wake.notify_one();
}

void WorkerPool::work(std::uint32_t generation, int home) {
  std::uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if (generation_of(claim) != generation) return;
    const int part = part_to_take(claim, home);
    if (part < 0) return;
    if (!claim_.compare_exchange_weak(claim, taken(claim, part), std::memory_order_acquire,
                                      std::memory_order_acquire)) {
      continue;
    }
    // The part is this thread's: the job cannot end, nor another begin,
    // before it is done.
    const int parts = parts_of(claim);
    job_(context_, part);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
      // Under the mutex, so the caller either sees the count before it
      // waits or is already waiting when this notifies.
      std::lock_guard<std::mutex> lock(done_mutex_);
      all_done_.notify_one();
    }
    claim = claim_.load(std::memory_order_acquire);
  }
}

void WorkerPool::run(void (*job)(void*, int), void* context, int parts) {
  const int count = parts < 1 ? 1 : (parts > part_count() ? part_count() : parts);
  if (count == 1) {
    job(context, 0);
    return;
  }
  // The spin follows the jobs' pace: the longest interval of the last few.
  const auto now = std::chrono::steady_clock::now();
  const auto interval = now - last_start_;
  last_start_ = now;
  intervals_[interval_slot_] = std::chrono::duration_cast<std::chrono::nanoseconds>(interval);
  interval_slot_ = (interval_slot_ + 1) % std::ssize(intervals_);
  auto longest = intervals_[0];
  for (const auto i : intervals_) longest = std::max(longest, i);
  spin_ns_.store(std::clamp(2 * longest, min_spin, max_spin).count(), std::memory_order_relaxed);
  start_workers(count - 1);
  job_ = job;
  context_ = context;
  done_.store(0, std::memory_order_relaxed);
  ++generation_;
  claim_.store(claim_word(generation_, count), std::memory_order_release);
  for (int i = 0; i < std::min(count - 1, started_); ++i) post(workers_[static_cast<std::size_t>(i)]);
  work(generation_, 0);
  const auto finished = [this, count] { return done_.load(std::memory_order_acquire) == count; };
  if (spin_until(finished, max_spin)) return;
  std::unique_lock<std::mutex> lock(done_mutex_);
  all_done_.wait(lock, finished);
}

void WorkerPool::serve(Worker& w) {
  use_extended_precision();
  std::uint32_t seen = 0;
  for (;;) {
    const auto posted = [&] { return w.posted.load(std::memory_order_acquire) != seen; };
    if (!spin_until(posted, std::chrono::nanoseconds{spin_ns_.load(std::memory_order_relaxed)})) {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.sleeping = true;
      w.wake.wait(lock, posted);
      w.sleeping = false;
    }
    seen = w.posted.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    work(generation_of(claim_.load(std::memory_order_acquire)), static_cast<int>(&w - workers_.get()) + 1);
  }
}

}  // namespace torvan
