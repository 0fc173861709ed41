// Converting one frame as 1, 2 or 4 slices at once, one library call per slice, each on
// its own thread. The library cuts a frame into slices on whole rows for any height, so
// the slices together write exactly the bytes of one whole-frame call.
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

  // Calls job(slice, slices) once for each slice, at the same time, and returns when all
  // have returned.
  void run(const std::function<void(int slice, int slices)>& job);

 private:
  SlicePool pool_;
};

}  // namespace quendral_cli

#endif
