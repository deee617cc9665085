// A fixed set of threads, started once, that share one job at a time. The
// step loop hands the stars of every step to the same threads, so starting a
// step costs a wake-up and nothing is allocated or created per step.
//
// Every wait is a short spin on an atomic followed, if nothing came, by a
// condition variable whose predicate is read and written under its mutex, so
// no wake-up can be lost whatever the standard library does underneath.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace torvan {

class WorkerPool {
 public:
  // part_count parts at most; the caller of run works on part 0 itself, so
  // part_count - 1 threads are started here. Each sets the x87 control word
  // for the extended format before it computes anything.
  explicit WorkerPool(int part_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int part_count() const { return worker_count_ + 1; }

  // Calls job(context, part) once for every part below parts (clamped to
  // 1 .. part_count()), part 0 on the calling thread, and returns when every
  // part is done. Only the threads of those parts are woken. The job must not
  // throw. One caller at a time.
  void run(void (*job)(void* context, int part), void* context, int parts);
  void run(void (*job)(void* context, int part), void* context) { run(job, context, part_count()); }

 private:
  struct alignas(64) Worker {
    std::atomic<std::uint32_t> posted{0};  // jobs given to this thread; stored under mutex
    std::mutex mutex;
    std::condition_variable wake;
    bool sleeping = false;  // under mutex: the thread waits on wake
    std::thread thread;
  };
  void serve(Worker& worker, int part);
  void post(Worker& worker);

  int worker_count_ = 0;
  std::unique_ptr<Worker[]> workers_;
  void (*job_)(void*, int) = nullptr;  // published by each worker's posted
  void* context_ = nullptr;
  bool stopping_ = false;  // published like the job
  alignas(64) std::atomic<int> pending_{0};  // parts of the current job not yet done
  std::mutex done_mutex_;
  std::condition_variable done_;  // pending_ reached 0; predicate read under done_mutex_
};

}  // namespace torvan
