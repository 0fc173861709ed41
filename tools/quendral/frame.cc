#include "frame.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "errors.h"

namespace quendral_cli {

const char* format_name(Format format) {
  switch (format) {
    case Format::kPacked10:
      return "packed10";
    case Format::kP010:
      return "p010";
    case Format::kNv12:
      return "nv12";
  }
  return "?";
}

const char* layout_name(Layout layout) { return layout == Layout::kGstreamer ? "gst" : "library"; }

namespace {

// A positive decimal int with nothing around it.
bool parse_positive_int(const std::string& text, int* value) {
  if (text.empty() || text.size() > 10) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long long parsed = strtoll(text.c_str(), nullptr, 10);
  if (parsed <= 0 || parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

std::optional<FrameSize> parse_frame_size(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  FrameSize size;
  if (x == std::string::npos || !parse_positive_int(text.substr(0, x), &size.width) ||
      !parse_positive_int(text.substr(x + 1), &size.height)) {
    return std::nullopt;
  }
  return size;
}

int64_t frame_rows(int height) { return static_cast<int64_t>(height) + height / 2; }

int64_t row_bytes(Format format, int64_t width) {
  switch (format) {
    case Format::kPacked10:
      return (width * 10 + 7) / 8;
    case Format::kP010:
      return width * 2;
    case Format::kNv12:
      return width;
  }
  return 0;
}

int64_t FrameLayout::chroma_first_row() const {
  return layout == Layout::kGstreamer ? (static_cast<int64_t>(height) + 1) / 2 * 2 : height;
}

int64_t FrameLayout::chroma_rows() const {
  return layout == Layout::kGstreamer ? (static_cast<int64_t>(height) + 1) / 2 : height / 2;
}

int64_t FrameLayout::chroma_width() const {
  // An odd width's last pair in GStreamer's layout: one more sample than the luma row.
  return layout == Layout::kGstreamer && width % 2 == 1 ? int64_t{width} + 1 : width;
}

std::string FrameLayout::describe() const {
  return std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) +
         (layout == Layout::kGstreamer ? " as GStreamer lays it out" : "") + ", " +
         std::to_string(stride) + "-byte rows";
}

namespace {

// GStreamer's default stride: packed rows in whole groups of four samples, the others
// rounded up to a multiple of 4 bytes.
int64_t gstreamer_stride(Format format, int width) {
  if (format == Format::kPacked10) return (static_cast<int64_t>(width) + 3) / 4 * 5;
  return (row_bytes(format, width) + 3) / 4 * 4;
}

}  // namespace

FrameLayout make_layout(Format format, FrameSize size, int64_t stride, const char* stride_option,
                        Layout layout_kind) {
  FrameLayout layout{format, layout_kind, size.width, size.height, stride};
  const int64_t row = std::max(layout.row_bytes(), layout.chroma_row_bytes());
  const std::string a_row = std::string("a ") + format_name(format) + " row of " +
                            std::to_string(std::max<int64_t>(size.width, layout.chroma_width())) +
                            " samples (" + std::to_string(row) + " bytes)";
  const std::string given = std::string(stride_option) + " " + std::to_string(stride);
  if (stride == 0) {
    layout.stride = layout_kind == Layout::kGstreamer ? gstreamer_stride(format, size.width) : row;
  }
  if (stride != 0 && stride < row) {  // rows are at least one byte: a negative stride is short
    throw Failure(kExitGeometry, given + " is shorter than " + a_row);
  }
  if (layout.stride > INT_MAX) {
    throw Failure(kExitGeometry, (stride != 0 ? given : a_row) +
                                     " is longer than the library's 32-bit strides allow");
  }
  return layout;
}

std::vector<uint8_t> frame_buffer(const FrameLayout& layout) {
  const int64_t bytes = layout.frame_bytes();
  const std::string needs =
      "a frame of " + layout.describe() + " needs " + std::to_string(bytes) + " bytes";
  // More than the machine has would not fail here but when the pages are first touched,
  // by the kernel stopping the program: refuse it with a message instead.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (static_cast<uint64_t>(bytes) > SIZE_MAX / 2 || (memory > 0 && bytes > memory)) {
    throw Failure(kExitFailed, needs + ", more than the " +
                                   std::to_string(std::llround(memory / 1e6)) +
                                   " MB of memory of this machine; check --size");
  }
  try {
    return std::vector<uint8_t>(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw Failure(kExitFailed, "out of memory: " + needs);
  }
}

}  // namespace quendral_cli
