#include "slices.h"

#include <system_error>

#include "errors.h"
#include "signals.h"

namespace quendral_cli {

SliceWorkers::SliceWorkers(int slices) : first_part_(slices == 1 ? 0 : slices == 2 ? 1 : 3) {
  // The workers never take a stopping signal: the main thread's handler does the clean-up.
  const StopSignalsBlocked inherited_by_the_workers;
  try {
    for (int i = 1; i < slices; ++i)
      threads_.emplace_back(&SliceWorkers::work, this, first_part_ + i);
  } catch (const std::system_error& e) {
    stop();  // the destructor does not run for a constructor that throws
    throw Failure(kExitFailed, "cannot start " + std::to_string(slices - 1) +
                                   " worker threads for --threads " + std::to_string(slices) +
                                   ": " + e.what());
  }
}

SliceWorkers::~SliceWorkers() { stop(); }

void SliceWorkers::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void SliceWorkers::run(const std::function<void(int part)>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    pending_ = static_cast<int>(threads_.size());
    ++generation_;
  }
  start_.notify_all();
  job(first_part_);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
}

void SliceWorkers::work(int part) {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    (*job)(part);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace quendral_cli
