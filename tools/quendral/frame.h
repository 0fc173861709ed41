// The frame maths of the tool, all in one place: rows, row lengths, strides, plane offsets
// and frame bytes of the formats it reads and writes, in both frame layouts.
//
// A frame of `height` rows is a full-height luma plane followed by a plane of interleaved
// Cb Cr samples, at one stride; frames are stored one after the other in a file.
// - The library's layout: the chroma plane is height / 2 rows of `width` samples right
//   after the luma plane, height + height / 2 rows in all, as the library's exported
//   functions take them. Default strides are tight: ceil(10 x width / 8), 2 x width or
//   width bytes.
// - GStreamer's layout (NV12_10LE40, P010_10LE, NV12 as gst_video_info_set_format lays
//   them out): the luma plane takes height rows rounded up to even, then ceil(height / 2)
//   chroma rows of 2 x ceil(width / 2) samples; default strides are ceil(width / 4) x 5,
//   and 2 x width or width rounded up to a multiple of 4.
#ifndef QUENDRAL_TOOL_FRAME_H
#define QUENDRAL_TOOL_FRAME_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace quendral_cli {

enum class Format {
  kPacked10,  // 10-bit samples, four in five bytes, least significant bit first
  kP010,      // little-endian 16-bit words, sample x 64
  kNv12,      // bytes, sample >> 2
};

const char* format_name(Format format);

enum class Layout {
  kLibrary,
  kGstreamer,
};

// The name --layout gives it: "library" or "gst".
const char* layout_name(Layout layout);

struct FrameSize {
  int width = 0;
  int height = 0;
};

// "WIDTHxHEIGHT", both positive decimal ints; nothing otherwise.
std::optional<FrameSize> parse_frame_size(const std::string& text);

// Rows of a frame: the luma plane's `height` and the chroma plane's height / 2.
int64_t frame_rows(int height);

// Bytes of one row of `width` samples: ceil(10 x width / 8), 2 x width or width.
int64_t row_bytes(Format format, int64_t width);

// Word k of a P010 row, little-endian: the sample x 64.
inline unsigned p010_word(const uint8_t* row, int64_t k) {
  return row[2 * k] | row[2 * k + 1] << 8;
}

struct FrameLayout {
  Format format;
  Layout layout;
  int width;
  int height;
  int64_t stride;  // bytes from one row to the next, at least the longest row

  // Rows before the chroma plane: the luma rows and, in GStreamer's layout, one row of
  // padding for an odd height.
  int64_t chroma_first_row() const;
  int64_t chroma_rows() const;
  int64_t chroma_width() const;  // samples of a chroma row, Cb and Cr together
  int64_t rows() const { return chroma_first_row() + chroma_rows(); }
  int64_t row_bytes() const { return quendral_cli::row_bytes(format, width); }
  int64_t chroma_row_bytes() const { return quendral_cli::row_bytes(format, chroma_width()); }
  int64_t chroma_offset() const { return chroma_first_row() * stride; }
  int64_t frame_bytes() const { return rows() * stride; }
  // "1920x1080 packed10, 2400-byte rows", "853x481 packed10 as GStreamer lays it out,
  // 1070-byte rows"
  std::string describe() const;
};

// Calls row(r, samples) for each row of the frame that holds samples, r counted from the
// frame's first row: the luma rows, then the chroma rows (not GStreamer's padding row).
// make_layout keeps every row within a 32-bit stride, so `samples` fits an int.
template <typename Row>
void for_each_row(const FrameLayout& layout, Row row) {
  for (int64_t r = 0; r < layout.height; ++r) row(r, layout.width);
  const int chroma_width = static_cast<int>(layout.chroma_width());
  for (int64_t r = 0; r < layout.chroma_rows(); ++r)
    row(layout.chroma_first_row() + r, chroma_width);
}

// The layout of a frame of `size` in `format`, with rows `stride` bytes apart (0: the
// layout's default). A stride shorter than a row, or longer than the 32-bit strides the
// library takes, cannot describe a frame: a geometry Failure naming `stride_option`.
FrameLayout make_layout(Format format, FrameSize size, int64_t stride = 0,
                        const char* stride_option = "--stride", Layout layout = Layout::kLibrary);

// A zeroed buffer for one frame. A frame larger than the machine's memory, or one the
// allocator refuses, is a Failure with the frame's size in bytes, not a crash.
std::vector<uint8_t> frame_buffer(const FrameLayout& layout);

}  // namespace quendral_cli

#endif
