// The frames of the tool: the formats it names, the layouts their planes take in a file,
// and the bytes of one frame. The planes of the tight and GStreamer layouts are laid out
// by quendral_image_fill; the program adds only the library's layout and strides given on
// the command line.
// - tight: every row exactly its bytes, the planes back to back (ffmpeg's rawvideo).
// - gst: GStreamer's default layout (quendral.h, QUENDRAL_LAYOUT_GSTREAMER).
// - library: the drop-in's frame, for nv12-10le40, p010 and nv12: H + H/2 rows (the
//   division truncated) of W samples at one stride, luma then interleaved chroma. For an
//   even width and height it is the tight layout; for odd sizes it has no last chroma row
//   and no V sample in the last chroma column.
// A stride given on the command line puts every plane's rows that many bytes apart, the
// planes back to back with the rows the layout gives them.
#ifndef QUENDRAL_TOOL_FRAME_H
#define QUENDRAL_TOOL_FRAME_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "quendral.h"

namespace quendral_cli {

// The library's formats, by their own numbers.
enum class Format {
  kNv12_10le40 = QUENDRAL_NV12_10LE40,
  kNv16_10le40 = QUENDRAL_NV16_10LE40,
  kP010 = QUENDRAL_P010,
  kP210 = QUENDRAL_P210,
  kI010 = QUENDRAL_I010,
  kI210 = QUENDRAL_I210,
  kNv12 = QUENDRAL_NV12,
  kNv16 = QUENDRAL_NV16,
  kI420 = QUENDRAL_I420,
  kI422 = QUENDRAL_I422,
};
constexpr Format kFormats[] = {Format::kNv12_10le40, Format::kNv16_10le40, Format::kP010,
                               Format::kP210,        Format::kI010,        Format::kI210,
                               Format::kNv12,        Format::kNv16,        Format::kI420,
                               Format::kI422};

// "nv12-10le40", "p010", ...: the names --from and --to take.
const char* format_name(Format format);
std::optional<Format> format_named(const std::string& name);  // any case
bool is_packed(Format format);
bool is_planar(Format format);
bool is_422(Format format);
int sample_bytes(Format format);  // 0 for packed, 1 or 2

// What a file name's suffix says it holds: .p010 ... .i422 their formats, .nv12_10le40
// and .nv16_10le40 the packed ones, .packed10 either packed format. Other names (.yuv,
// .raw, none, "-") say nothing: the suffix, lower case, of a name that says something
// else than `format`; nothing where the name allows it.
std::optional<std::string> suffix_against(const std::string& path, Format format);

enum class Layout {
  kTight,
  kGstreamer,
  kLibrary,
};

// "tight", "gst" or "library", as the layout options take them.
const char* layout_name(Layout layout);
std::optional<Layout> layout_named(const std::string& name);
// Whether the library's layout is one of this format's: nv12-10le40, p010 and nv12.
bool has_library_layout(Format format);
// library where the format has it, tight otherwise.
Layout default_layout(Format format);

struct FrameSize {
  int width = 0;
  int height = 0;
};

// "WIDTHxHEIGHT", both positive decimal ints; nothing otherwise.
std::optional<FrameSize> parse_frame_size(const std::string& text);

// Rows of a frame in the library's layout: the luma plane's `height` and the chroma
// plane's height / 2.
int64_t frame_rows(int height);

// Bytes of a row of `samples` of `format`: ceil(10 n / 8), 2 n or n.
int64_t row_bytes(Format format, int64_t samples);

// Word k of a 16-bit row, little-endian.
inline unsigned word_at(const uint8_t* row, int64_t k) { return row[2 * k] | row[2 * k + 1] << 8; }

struct Plane {
  int64_t offset;   // from the frame's first byte
  int64_t stride;   // bytes from one row to the next
  int64_t rows;     // rows the plane takes in the frame, padding rows included
  int64_t samples;  // of each row that holds samples (Cb and Cr together, semi-planar)
  int64_t sample_rows;  // of those rows, the ones that hold samples (no padding row)
  int64_t row_bytes;    // of a row's samples
};

struct FrameLayout {
  Format format;
  Layout layout;
  int width;
  int height;
  int planes;
  Plane plane[3];
  int64_t frame_bytes;

  int64_t stride() const { return plane[0].stride; }
  // The drop-in's frame of an odd size: its chroma is not a whole 4:2:0 chroma plane, so
  // only the drop-in's functions convert it, and only into its own layout.
  bool partial_chroma() const {
    return layout == Layout::kLibrary && (width % 2 == 1 || height % 2 == 1);
  }
  // The frame at `base` as the library takes it.
  quendral_image image(uint8_t* base) const;
  // "1920x1080 nv12-10le40, 2400-byte rows", "853x481 nv12-10le40 as GStreamer lays it
  // out, 1070-byte rows", "7x5 i010 in the tight layout, 14-byte rows"
  std::string describe() const;
};

// Calls row(plane, r, samples, offset) for each row of the frame that holds samples.
template <typename Row>
void for_each_row(const FrameLayout& layout, Row row) {
  for (int p = 0; p < layout.planes; ++p) {
    const Plane& plane = layout.plane[p];
    for (int64_t r = 0; r < plane.sample_rows; ++r) {
      row(p, r, plane.samples, plane.offset + r * plane.stride);
    }
  }
}

// The layout of a frame of `size` in `format`, with rows `stride` bytes apart (0: the
// layout's default). A stride shorter than a row cannot describe a frame: a geometry
// Failure naming `stride_option`; so is a library layout stride beyond the drop-in's 32
// bits. A library layout of a format that has none is a usage Failure naming
// `layout_option`.
FrameLayout make_layout(Format format, FrameSize size, int64_t stride = 0,
                        const char* stride_option = "--stride", Layout layout = Layout::kLibrary,
                        const char* layout_option = "--layout");

// A zeroed buffer for one frame. A frame larger than the machine's memory, or one the
// allocator refuses, is a Failure with the frame's size in bytes, not a crash.
std::vector<uint8_t> frame_buffer(const FrameLayout& layout);

}  // namespace quendral_cli

#endif
