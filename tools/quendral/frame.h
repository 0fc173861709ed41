// The frame maths of the tool, all in one place: rows, row lengths, strides and frame
// bytes of the three layouts it reads and writes.
//
// A frame of `height` rows is a full-height luma plane followed by a half-height plane of
// interleaved Cb Cr samples of the same row length at the same stride: height + height / 2
// rows of `width` samples, stored one after the other in a file.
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

struct FrameSize {
  int width = 0;
  int height = 0;
};

// "WIDTHxHEIGHT", both positive decimal ints; nothing otherwise.
std::optional<FrameSize> parse_frame_size(const std::string& text);

// Rows of a frame: the luma plane's `height` and the chroma plane's height / 2.
int64_t frame_rows(int height);

// Bytes of one row of `width` samples: ceil(10 x width / 8), 2 x width or width.
int64_t row_bytes(Format format, int width);

// Word k of a P010 row, little-endian: the sample x 64.
inline unsigned p010_word(const uint8_t* row, int64_t k) {
  return row[2 * k] | row[2 * k + 1] << 8;
}

struct FrameLayout {
  Format format;
  int width;
  int height;
  int64_t stride;  // bytes from one row to the next, at least row_bytes()

  int64_t rows() const { return frame_rows(height); }
  int64_t row_bytes() const { return quendral_cli::row_bytes(format, width); }
  int64_t frame_bytes() const { return rows() * stride; }
  // "1920x1080 packed10, 2400-byte rows"
  std::string describe() const;
};

// The layout of a frame of `size` in `format`, with rows `stride` bytes apart (0: tight,
// no gap between rows). A stride shorter than a row, or longer than the 32-bit strides the
// library takes, cannot describe a frame: a geometry Failure naming `stride_option`.
FrameLayout make_layout(Format format, FrameSize size, int64_t stride = 0,
                        const char* stride_option = "--stride");

// A zeroed buffer for one frame. A frame larger than the machine's memory, or one the
// allocator refuses, is a Failure with the frame's size in bytes, not a crash.
std::vector<uint8_t> frame_buffer(const FrameLayout& layout);

}  // namespace quendral_cli

#endif
