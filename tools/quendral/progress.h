// The progress line on standard error: frames done of total, MB/s and time left, redrawn
// in place a few times a second, and at the end a summary (frames, time, speed). Only on a
// terminal, only for more than one frame.
#ifndef QUENDRAL_TOOL_PROGRESS_H
#define QUENDRAL_TOOL_PROGRESS_H

#include <stdint.h>

#include <chrono>
#include <optional>
#include <string>

namespace quendral_cli {

class Progress {
 public:
  // `total_frames` is unknown for a pipe. `quiet` or a standard error that is not a
  // terminal silence it, and so does a total of one frame.
  Progress(bool quiet, std::optional<int64_t> total_frames, int64_t bytes_per_frame);
  ~Progress();  // a run that did not finish keeps its last progress line

  void frame_done();
  void finish();  // the line becomes the run's summary

 private:
  using Clock = std::chrono::steady_clock;
  void draw(const std::string& line);
  std::string progress_line(double seconds) const;

  bool enabled_;
  bool drawn_ = false;
  std::optional<int64_t> total_;
  int64_t bytes_per_frame_;
  int64_t done_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_;
};

// "0:07", "1:02:03", and "over 99 hours" for anything longer or not a number.
std::string duration_text(double seconds);

}  // namespace quendral_cli

#endif
