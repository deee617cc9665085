#include "sim/worker_pool.h"

#include <chrono>

#include "base/processor.h"

namespace torvan {
namespace {

// Unpaced steps follow each other within tens of microseconds, with the
// frame between them, far sooner than a sleeping thread wakes; so a waiting
// thread spins that long before it sleeps. A paced run sleeps all the same.
constexpr std::chrono::microseconds spin_time{300};
constexpr std::chrono::microseconds yield_after{20};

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
bool spin_until(Done done) {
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

}  // namespace

WorkerPool::WorkerPool(int part_count)
    : worker_count_(part_count > 1 ? part_count - 1 : 0),
      workers_(std::make_unique<Worker[]>(static_cast<std::size_t>(worker_count_))) {
  for (int i = 0; i < worker_count_; ++i) {
    Worker& w = workers_[static_cast<std::size_t>(i)];
    w.thread = std::thread([this, &w, i] { serve(w, i + 1); });
  }
}

WorkerPool::~WorkerPool() {
  stopping_ = true;
  for (int i = 0; i < worker_count_; ++i) post(workers_[static_cast<std::size_t>(i)]);
  for (int i = 0; i < worker_count_; ++i) workers_[static_cast<std::size_t>(i)].thread.join();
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

void WorkerPool::run(void (*job)(void*, int), void* context, int parts) {
  const int helpers = parts < 1 ? 0 : (parts - 1 < worker_count_ ? parts - 1 : worker_count_);
  if (helpers == 0) {
    job(context, 0);
    return;
  }
  job_ = job;
  context_ = context;
  pending_.store(helpers, std::memory_order_relaxed);
  for (int i = 0; i < helpers; ++i) post(workers_[static_cast<std::size_t>(i)]);
  job(context, 0);
  const auto finished = [this] { return pending_.load(std::memory_order_acquire) == 0; };
  if (spin_until(finished)) return;
  std::unique_lock<std::mutex> lock(done_mutex_);
  done_.wait(lock, finished);
}

void WorkerPool::serve(Worker& w, int part) {
  use_extended_precision();
  std::uint32_t seen = 0;
  for (;;) {
    const auto posted = [&] { return w.posted.load(std::memory_order_acquire) != seen; };
    if (!spin_until(posted)) {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.sleeping = true;
      w.wake.wait(lock, posted);
      w.sleeping = false;
    }
    seen = w.posted.load(std::memory_order_acquire);
    if (stopping_) return;
    job_(context_, part);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Under the mutex, so the caller either sees 0 before it waits or is
      // already waiting when this notifies.
      std::lock_guard<std::mutex> lock(done_mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace torvan
