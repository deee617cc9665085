// A fixed set of threads, started once, that share one job at a time. The
// step loop hands the stars of every step to the same threads, so starting a
// step costs a wake-up and nothing is allocated or created per step.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace torvan {

class WorkerPool {
 public:
  // part_count parts in all; the caller of run works on part 0 itself, so
  // part_count - 1 threads are started here.
  explicit WorkerPool(int part_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int part_count() const { return static_cast<int>(threads_.size()) + 1; }

  // Calls job(context, part) once for every part, part 0 on the calling
  // thread, and returns when every part is done. The job must not throw.
  void run(void (*job)(void* context, int part), void* context);

 private:
  void serve(int part);

  std::vector<std::thread> threads_;
  std::atomic<std::uint32_t> generation_{0};  // bumped once per job, and once to stop
  std::atomic<int> pending_{0};               // parts of the current job not yet done
  std::atomic<bool> stopping_{false};
  void (*job_)(void*, int) = nullptr;  // published by the release of generation_
  void* context_ = nullptr;
};

}  // namespace torvan
