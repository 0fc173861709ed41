#include "slice_pool.h"

#include <system_error>

SlicePool::SlicePool(int slices) : slices_(slices) {
  try {
    for (int slice = 1; slice < slices; slice++)
      threads_.emplace_back(&SlicePool::serve, this, slice);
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
    failure_ = nullptr;
    round_++;
  }
  work_ready_.notify_all();
  // Slice 0's exception waits for the other slices: they still read `job` and whatever it
  // refers to, which the caller may free as soon as the exception reaches it.
  std::exception_ptr own_failure;
  try {
    job(0, slices_);
  } catch (...) {
    own_failure = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
  std::exception_ptr failure = own_failure ? own_failure : failure_;
  failure_ = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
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
    // An exception must not leave the thread (that would end the process): run() rethrows
    // it on the calling thread.
    std::exception_ptr failure;
    try {
      job(slice, slices_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && (!failure_ || slice < failed_slice_)) {
      failure_ = failure;
      failed_slice_ = slice;
    }
    if (--running_ == 0) work_done_.notify_one();
  }
}
