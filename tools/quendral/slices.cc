#include "slices.h"

namespace quendral_cli {

SliceWorkers::SliceWorkers(int slices) : first_part_(slices == 1 ? 0 : slices == 2 ? 1 : 3) {
  for (int i = 1; i < slices; ++i)
    threads_.emplace_back(&SliceWorkers::work, this, first_part_ + i);
}

SliceWorkers::~SliceWorkers() {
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
