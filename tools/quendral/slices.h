// Converting one frame as 1, 2 or 4 slices at once, one library call per slice, each on
// its own thread. The library cuts a frame into halves (parts 1 and 2) or quarters (parts
// 3 to 6) on whole rows for any height, so the slices together write exactly the bytes of
// one whole-frame call (part 0).
#ifndef QUENDRAL_TOOL_SLICES_H
#define QUENDRAL_TOOL_SLICES_H

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quendral_cli {

class SliceWorkers {
 public:
  // `slices` is 1, 2 or 4; the calling thread converts the first slice, slices - 1 worker
  // threads, started once, the others. Threads the system refuses are a Failure.
  explicit SliceWorkers(int slices);
  ~SliceWorkers();
  SliceWorkers(const SliceWorkers&) = delete;
  SliceWorkers& operator=(const SliceWorkers&) = delete;

  // Calls job(part) once for each slice, at the same time, and returns when all have
  // returned: part 0 for one slice, 1 and 2 for halves, 3 to 6 for quarters.
  void run(const std::function<void(int part)>& job);

 private:
  void work(int part);
  void stop();  // ends and joins the workers

  int first_part_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
};

}  // namespace quendral_cli

#endif
