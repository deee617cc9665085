// A fixed set of threads, each started by the first job that needs it, that
// share one job at a time. The run hands the stars of every step and every
// frame to the same threads, so starting a job costs a wake-up and, once
// its threads run, nothing is allocated or created per job.
//
// A job is a number of parts, and whoever is running takes the next part not
// yet taken, the calling thread among them: a thread that the system has not
// yet run (on a busy machine) delays nobody, since its parts go to the
// others, and the job is over when its parts are done, not when every thread
// has looked in. Every wait is a short spin on an atomic (a worker's
// adapted to the interval between jobs) followed, if
// nothing came, by a condition variable whose predicate is read and written
// under its mutex, so no wake-up can be lost whatever the standard library
// does underneath.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace torvan {

class WorkerPool {
 public:
  // part_count parts at most; the caller of run works on parts too, so up
  // to part_count - 1 threads, each started by the first job that needs it:
  // a run whose jobs are all small never pays for more. Each sets the x87
  // control word for the extended format before it computes anything.
  explicit WorkerPool(int part_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int part_count() const { return worker_count_ + 1; }

  // Starts the threads that a job of `parts` parts wakes, so that such a
  // job creates nothing when it comes (a step allocates nothing).
  void start(int parts) { start_workers(std::min(parts, part_count()) - 1); }

  // Calls job(context, part) once for every part below parts (clamped to
  // 1 .. part_count()), each on whichever thread takes it first, the calling
  // thread among them, and returns when every part is done. Only parts - 1
  // threads are woken. The job must not throw. One caller at a time.
  void run(void (*job)(void* context, int part), void* context, int parts);
  void run(void (*job)(void* context, int part), void* context) { run(job, context, part_count()); }

 private:
  struct alignas(64) Worker {
    std::atomic<std::uint32_t> posted{0};  // jobs this thread was woken for; stored under mutex
    std::mutex mutex;
    std::condition_variable wake;
    bool sleeping = false;  // under mutex: the thread waits on wake
    std::thread thread;
  };
  void serve(Worker& worker);
  void post(Worker& worker);
  // Takes and does parts of the job whose generation is given, while there
  // are any left, part home first if it is left.
  void work(std::uint32_t generation, int home);

  // Starts workers until `wanted` run, or one cannot be started: the parts
  // a missing worker would have taken are then taken by the others.
  void start_workers(int wanted);

  int worker_count_ = 0;
  int started_ = 0;  // workers_[0 .. started_ - 1] run
  bool cannot_start_ = false;
  std::unique_ptr<Worker[]> workers_;
  std::uint32_t generation_ = 0;  // the caller's count of jobs
  // Read only by a thread that has taken a part of the current job, which
  // cannot end before that part is done.
  void (*job_)(void*, int) = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> stopping_{false};  // set before the last post to every worker
  // The current job: its generation (high 32 bits), its parts (16) and the
  // parts taken (low 16: a mask, or the next part beyond 16 parts). A part
  // is taken by compare-and-swap, so a thread looking in late cannot take a
  // part of another job.
  alignas(64) std::atomic<std::uint64_t> claim_{0};
  // The caller's: when the last job started and the intervals between the
  // last few; the workers read only the spin they give.
  std::chrono::steady_clock::time_point last_start_{};
  std::array<std::chrono::nanoseconds, 4> intervals_{};
  int interval_slot_ = 0;
  alignas(64) std::atomic<std::int64_t> spin_ns_{300'000};  // how long a waiting worker spins
  alignas(64) std::atomic<int> done_{0};  // parts of the current job done
  std::mutex done_mutex_;
  std::condition_variable all_done_;  // done_ reached the parts; predicate read under done_mutex_
};

}  // namespace torvan
