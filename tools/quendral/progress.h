// The progress line on standard error: frames done of total, MB/s and time left, redrawn
// in place a few times a second. Only on a terminal, only for more than one frame.
#ifndef QUENDRAL_TOOL_PROGRESS_H
#define QUENDRAL_TOOL_PROGRESS_H

#include <stdint.h>

#include <chrono>
#include <optional>

namespace quendral_cli {

class Progress {
 public:
  // `total_frames` is unknown for a pipe. `quiet` or a standard error that is not a
  // terminal silence it, and so does a total of one frame.
  Progress(bool quiet, std::optional<int64_t> total_frames, int64_t bytes_per_frame);
  ~Progress();  // ends the line if one was drawn

  void frame_done();

 private:
  using Clock = std::chrono::steady_clock;
  void draw();

  bool enabled_;
  bool drawn_ = false;
  std::optional<int64_t> total_;
  int64_t bytes_per_frame_;
  int64_t done_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_;
};

}  // namespace quendral_cli

#endif
