#include "slice_pool.h"

#include <system_error>

SlicePool::SlicePool(int slices) : slices_(slices) {
  try {
    for (int slice = 1; slice < slices; slice++) threads_.emplace_back(&SlicePool::serve, this, slice);
  } catch (const std::system_error&) {
    stop();
    throw;
  }
}

SlicePool::~SlicePool() { stop(); }

void SlicePool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void SlicePool::run(const Job& job) {
  if (slices_ == 1) return job(0, 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    running_ = slices_ - 1;
    round_++;
  }
  work_ready_.notify_all();
  job(0, slices_);
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
}

void SlicePool::serve(int slice) {
  unsigned long done = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || round_ != done; });
    if (stopping_) return;
    done = round_;
    const Job& job = *job_;
    lock.unlock();
    job(slice, slices_);
    lock.lock();
    if (--running_ == 0) work_done_.notify_one();
  }
}
