// The worker pool.
#include "sampler/explore/thread_pool.h"

namespace hapfine {

// The barrier counts the calling thread too, so only workers - 1 threads are started.
WorkerPool::WorkerPool(int workers) : workers_(workers), sync_(workers) {
  for (int w = 1; w < workers_; ++w) {
    threads_.emplace_back([this, w] {
      // Each job starts and ends at the barrier; a job of nullptr ends the thread.
      for (;;) {
        sync_.arrive_and_wait();
        if (job_ == nullptr) return;
        (*job_)(w);
        sync_.arrive_and_wait();
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  // Set before the barrier releases the threads, which then return without arriving a second time.
  job_ = nullptr;
  if (workers_ > 1) sync_.arrive_and_wait();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(const std::function<void(int)>& job) {
  // Keeping only a pointer is enough, because run does not return before every worker has finished
  // the job.
  job_ = &job;
  if (workers_ > 1) sync_.arrive_and_wait();
  job(0);
  if (workers_ > 1) sync_.arrive_and_wait();
}

void WorkerPool::run_tasks(int count, const std::function<void(int)>& task) {
  next_task_.store(0, std::memory_order_relaxed);
  run([&](int) {
    // Each fetch_add hands out a different number, so no task runs twice.
    for (int t = next_task_.fetch_add(1, std::memory_order_relaxed); t < count;
         t = next_task_.fetch_add(1, std::memory_order_relaxed)) {
      task(t);
    }
  });
}

}  // namespace hapfine
