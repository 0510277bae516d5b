// A small pool of threads that run one job at a time together with the calling thread: the
// exploring sampler's moves of its chains and companions between two synchronisations.
// Nothing is shared between the workers but the job; the pool only starts and ends them.
#pragma once

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace hapfine {

class WorkerPool {
 public:
  // `workers` in all, the calling thread being worker 0.
  explicit WorkerPool(int workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int workers() const { return workers_; }

  // Runs job(w) on every worker w = 0 .. workers - 1 and returns when all have finished.
  void run(const std::function<void(int worker)>& job);

  // Runs task(t) for t = 0 .. count - 1, each once, the workers taking the next task as they
  // become free, and returns when all have finished. Which worker runs a task varies from run
  // to run, so tasks must not depend on each other.
  void run_tasks(int count, const std::function<void(int task)>& task);

 private:
  int workers_;
  std::barrier<> sync_;
  const std::function<void(int)>* job_ = nullptr;  // nullptr: the pool is ending
  std::atomic<int> next_task_{0};                   // run_tasks: the next task to take
  std::vector<std::thread> threads_;
};

}  // namespace hapfine
