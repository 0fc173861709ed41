/*
 * Counts finished frames and writes the count, speed and time estimate to standard error.
 * frame_done() counts every frame but only now and then passes a progress_line() to draw(), which
 * sets drawn_. That flag decides the ending: finish() and the destructor write nothing unless it
 * is set, and finish() clears it so that the destructor adds no second line.
 */
#include "progress.h"

#include <stdio.h>
#include <unistd.h>

namespace quendral_cli {

std::string duration_text(double seconds) {
  // 359999 seconds, shown as 99:59:59.
  constexpr double kLongest = 100.0 * 3600 - 1;
  // The negated test also takes NaN: no double reaches an int conversion out of range.
  if (!(seconds <= kLongest)) return "over 99 hours";
  const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
  char text[32];
  if (whole < 3600) {
    snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
  } else {
    snprintf(text, sizeof(text), "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

namespace {

std::string megabytes_per_second_text(double bytes, double seconds) {
  char text[32];
  snprintf(text, sizeof(text), "%.1f MB/s", seconds > 0 ? bytes / seconds / 1e6 : 0.0);
  return text;
}

}  // namespace

Progress::Progress(bool quiet, std::optional<int64_t> total_frames, int64_t bytes_per_frame)
    : enabled_(!quiet && isatty(STDERR_FILENO) && (!total_frames || *total_frames > 1)),
      total_(total_frames),
      bytes_per_frame_(bytes_per_frame) {}

Progress::~Progress() {
  if (!drawn_) return;
  draw(progress_line(std::chrono::duration<double>(Clock::now() - start_).count()));
  fputc('\n', stderr);
}

void Progress::frame_done() {
  ++done_;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // The first frame draws at once, so last_draw_ is never read before it is set.
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  draw(progress_line(std::chrono::duration<double>(now - start_).count()));
}

void Progress::finish() {
  if (!drawn_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  char time[32];
  snprintf(time, sizeof(time), "%.2f s", seconds);
  draw(std::to_string(done_) + (done_ == 1 ? " frame" : " frames") + " in " + time + ", " +
       megabytes_per_second_text(static_cast<double>(done_) * bytes_per_frame_, seconds));
  fputc('\n', stderr);
  drawn_ = false;
}

std::string Progress::progress_line(double seconds) const {
  const double bytes = static_cast<double>(done_) * bytes_per_frame_;
  std::string line = std::to_string(done_);
  if (total_) line += "/" + std::to_string(*total_);
  line += " frames, " + megabytes_per_second_text(bytes, seconds);
  // Without a finished frame there is no average to divide by.
  if (total_ && done_ > 0) {
    // The average so far stands for the remaining frames: 10 of 40 done in 5 s gives 5 x 30 / 10 =
    // 15 s, "0:15".
    line += ", " + duration_text(seconds * static_cast<double>(*total_ - done_) / done_) + " left";
  }
  return line;
}

void Progress::draw(const std::string& line) {
  // \033[K erases what a longer earlier line would leave behind.
  fprintf(stderr, "\rquendral: %s\033[K", line.c_str());
  fflush(stderr);
  drawn_ = true;
}

}  // namespace quendral_cli
