#include "slices.h"

#include <string>
#include <system_error>

#include "errors.h"
#include "signals.h"

namespace quendral_cli {
namespace {

// The pool's threads, started with the stopping signals blocked, which they inherit: they
// never take one, and the main thread's handler does the clean-up.
SlicePool start_workers(int slices) {
  const StopSignalsBlocked inherited_by_the_workers;
  try {
    return SlicePool(slices);
  } catch (const std::system_error& e) {
    throw Failure(kExitFailed, "cannot start " + std::to_string(slices - 1) +
                                   " worker threads for --threads " + std::to_string(slices) +
                                   ": " + e.what());
  }
}

}  // namespace

SliceWorkers::SliceWorkers(int slices) : pool_(start_workers(slices)) {}

void SliceWorkers::run(const std::function<void(int slice, int slices)>& job) { pool_.run(job); }

}  // namespace quendral_cli
