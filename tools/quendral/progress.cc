#include "progress.h"

#include <stdio.h>
#include <unistd.h>

namespace quendral_cli {

Progress::Progress(bool quiet, std::optional<int64_t> total_frames, int64_t bytes_per_frame)
    : enabled_(!quiet && isatty(STDERR_FILENO) && (!total_frames || *total_frames > 1)),
      total_(total_frames),
      bytes_per_frame_(bytes_per_frame) {}

Progress::~Progress() {
  if (!drawn_) return;
  draw();
  fputc('\n', stderr);
}

void Progress::frame_done() {
  ++done_;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  draw();
}

void Progress::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double mb_per_second = seconds > 0 ? done_ * bytes_per_frame_ / seconds / 1e6 : 0;
  if (total_) {
    const double left = done_ > 0 ? seconds * (*total_ - done_) / done_ : 0;
    fprintf(stderr, "\rquendral: %lld/%lld frames, %.1f MB/s, %d:%02d left\033[K",
            static_cast<long long>(done_), static_cast<long long>(*total_), mb_per_second,
            static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  } else {
    fprintf(stderr, "\rquendral: %lld frames, %.1f MB/s\033[K", static_cast<long long>(done_),
            mb_per_second);
  }
  fflush(stderr);
  drawn_ = true;
}

}  // namespace quendral_cli
