// The subcommands of quendral, each run from its parsed options. They throw Failure for
// anything that stops them and return the exit status otherwise.
#ifndef QUENDRAL_TOOL_COMMANDS_H
#define QUENDRAL_TOOL_COMMANDS_H

#include <stdint.h>

#include <optional>
#include <string>

#include "frame.h"

namespace quendral_cli {

// What convert, pack and preview share: frames read from INPUT, written to OUTPUT.
struct StreamOptions {
  std::string input, output;  // "-": standard input, standard output
  FrameSize size;
  Format from = Format::kNv12_10le40;
  bool from_given = false;  // --from: the input's name is not looked at
  std::optional<Layout> src_layout, dst_layout;  // unset: the format's default
  int64_t src_stride = 0;                        // 0: the layout's default
  int64_t dst_stride = 0;
  std::optional<int64_t> frames;  // the first N frames; unset: every frame
  bool quiet = false;
};

struct ConvertOptions : StreamOptions {
  Format to = Format::kP010;
  int threads = 1;  // 1, 2 or 4 slices per frame at once
};
int run_convert(const ConvertOptions& options);

// Reads p010 unless told otherwise; writes the packed format of the input's chroma
// (nv12-10le40 for 4:2:0, nv16-10le40 for 4:2:2) unless told otherwise.
struct PackOptions : StreamOptions {
  PackOptions() { from = Format::kP010; }
  std::optional<Format> to;
};
int run_pack(const PackOptions& options);

struct PreviewOptions : StreamOptions {
  int64_t frame = 0;  // counted from 0
};
int run_preview(const PreviewOptions& options);

struct DemoOptions {
  std::string directory = "quendral-demo";
};
int run_demo(const DemoOptions& options);

// Converts slice `slice` of `slices` of the frame `in` of `from` into `out` of `to`: one
// quendral_convert call, or, for the library layout of an odd size on both sides (packed
// frames into P010 or NV12 only), one call of the drop-in's function. Throws the
// library's refusal.
void convert_frame(const FrameLayout& from, uint8_t* in, const FrameLayout& to, uint8_t* out,
                   int slice = 0, int slices = 1);
// One quendral_convert call; throws its refusal.
void convert_images(const quendral_image& src, const quendral_image& dst, int slice,
                    int slices);

// The refusals that come before any file is opened: a pair the library does not convert,
// layouts that cannot describe the same frame, an input named as another format than
// `from` (unless --from was given), binary output to a terminal.
void check_conversion(const FrameLayout& from, const FrameLayout& to);
void check_input_name(const StreamOptions& options, const char* command);
void check_output(const std::string& output);

}  // namespace quendral_cli

#endif
