// A small pool of threads that run one job at a time together with the calling thread: the
// exploring sampler's blocks of iterations, each worker advancing its share of the chains.
// Nothing is shared between the workers but the job; the pool only starts and ends them.
#pragma once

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

 private:
  int workers_;
  std::barrier<> sync_;
  const std::function<void(int)>* job_ = nullptr;  // nullptr: the pool is ending
  std::vector<std::thread> threads_;
};

}  // namespace hapfine
