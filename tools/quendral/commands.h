// The subcommands of quendral, each run from its parsed options. They throw Failure for
// anything that stops them and return the exit status otherwise.
#ifndef QUENDRAL_TOOL_COMMANDS_H
#define QUENDRAL_TOOL_COMMANDS_H

#include <stdint.h>

#include <optional>
#include <string>

#include "frame.h"

namespace quendral_cli {

// What convert and pack share: frames streamed from INPUT to OUTPUT.
struct StreamOptions {
  std::string input, output;  // "-": standard input, standard output
  FrameSize size;
  Layout layout = Layout::kLibrary;  // of the input and the output
  int64_t src_stride = 0;            // 0: the layout's default
  int64_t dst_stride = 0;
  std::optional<int64_t> frames;  // the first N frames; unset: every frame
  bool quiet = false;
};

struct ConvertOptions : StreamOptions {
  Format to = Format::kP010;
  int threads = 1;  // 1, 2 or 4 slices per frame at once
};
int run_convert(const ConvertOptions& options);

struct PackOptions : StreamOptions {
  Format from = Format::kP010;
};
int run_pack(const PackOptions& options);

struct PreviewOptions {
  std::string input, output;
  FrameSize size;
  Format format = Format::kPacked10;
  Layout layout = Layout::kLibrary;
  int64_t src_stride = 0;  // 0: the layout's default
  int64_t frame = 0;       // counted from 0
};
int run_preview(const PreviewOptions& options);

struct DemoOptions {
  std::string directory = "quendral-demo";
};
int run_demo(const DemoOptions& options);

// Converts one packed10 frame of `from` into `to` (P010 or NV12, the same layout kind), as
// slice `part` (0 for the whole frame, 1 and 2 halves, 3 to 6 quarters): one library call
// in the library's layout, its plane function in GStreamer's.
void convert_frame_slice(uint8_t* packed, const FrameLayout& from, uint8_t* out,
                         const FrameLayout& to, int part);

}  // namespace quendral_cli

#endif
