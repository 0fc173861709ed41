// The threads that convert the slices of one frame at a time, each slice a library call of
// its own: the quendral program's --threads and the GStreamer element's n-threads.
#ifndef QUENDRAL_SLICE_POOL_H
#define QUENDRAL_SLICE_POOL_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// `slices` - 1 threads that wait for work between frames, so that a frame costs a wake-up
// instead of a thread start. run() hands slice 0 to the calling thread and one slice to
// each thread, and returns when all are done.
class SlicePool {
 public:
  // job(slice, slices), slice in 0..slices-1; the slices run at the same time.
  using Job = std::function<void(int slice, int slices)>;

  // Throws std::system_error when a thread cannot be started (none is left running then).
  explicit SlicePool(int slices);
  ~SlicePool();  // joins the threads
  SlicePool(const SlicePool&) = delete;
  SlicePool& operator=(const SlicePool&) = delete;

  int slices() const { return slices_; }
  // Returns, or throws, only once every slice has returned or thrown, so that no thread
  // still runs `job` after it: an exception from any slice comes out here, on the calling
  // thread (the lowest-numbered slice's when several throw), and the pool stays usable.
  // One run at a time.
  void run(const Job& job);

 private:
  void serve(int slice);
  void stop();

  const int slices_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  const Job* job_ = nullptr;
  unsigned long round_ = 0;     // counts the jobs, so that a thread runs each one once
  int running_ = 0;             // threads still on the current job
  std::exception_ptr failure_;  // of the lowest-numbered thread slice that threw
  int failed_slice_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

#endif
