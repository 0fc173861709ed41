// Converting one frame as 1, 2 or 4 slices at once, one library call per slice, each on
// its own thread. The library cuts a frame into halves (parts 1 and 2) or quarters (parts
// 3 to 6) on whole rows for any height, so the slices together write exactly the bytes of
// one whole-frame call (part 0).
#ifndef QUENDRAL_TOOL_SLICES_H
#define QUENDRAL_TOOL_SLICES_H

#include <functional>

#include "slice_pool.h"

namespace quendral_cli {

class SliceWorkers {
 public:
  // `slices` is 1, 2 or 4; the calling thread converts the first slice, slices - 1 worker
  // threads, started once, the others. Threads the system refuses are a Failure.
  explicit SliceWorkers(int slices);

  // Calls job(part) once for each slice, at the same time, and returns when all have
  // returned: part 0 for one slice, 1 and 2 for halves, 3 to 6 for quarters.
  void run(const std::function<void(int part)>& job);

 private:
  SlicePool pool_;
};

}  // namespace quendral_cli

#endif
