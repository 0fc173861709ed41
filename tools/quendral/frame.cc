#include "frame.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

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

int64_t row_bytes(Format format, int width) {
  switch (format) {
    case Format::kPacked10:
      return (static_cast<int64_t>(width) * 10 + 7) / 8;
    case Format::kP010:
      return static_cast<int64_t>(width) * 2;
    case Format::kNv12:
      return width;
  }
  return 0;
}

std::string FrameLayout::describe() const {
  return std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) + ", " +
         std::to_string(stride) + "-byte rows";
}

FrameLayout make_layout(Format format, FrameSize size, int64_t stride, const char* stride_option) {
  FrameLayout layout{format, size.width, size.height, stride};
  const int64_t row = layout.row_bytes();
  const std::string a_row = std::string("a ") + format_name(format) + " row of " +
                            std::to_string(size.width) + " samples (" + std::to_string(row) +
                            " bytes)";
  const std::string given = std::string(stride_option) + " " + std::to_string(stride);
  if (stride == 0) layout.stride = row;  // rows are at least one byte: a negative stride is short
  if (stride != 0 && stride < row) {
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
  const std::string needs = "a frame of " + layout.describe() + " needs " +
                            std::to_string(bytes) + " bytes";
  // More than the machine has would not fail here but when the pages are first touched,
  // by the kernel stopping the program: refuse it with a message instead.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (static_cast<uint64_t>(bytes) > SIZE_MAX / 2 || (memory > 0 && bytes > memory)) {
    throw Failure(kExitFailed, needs + ", more than the " + std::to_string(std::llround(memory / 1e6)) +
                                   " MB of memory of this machine; check --size");
  }
  try {
    return std::vector<uint8_t>(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw Failure(kExitFailed, "out of memory: " + needs);
  }
}

}  // namespace quendral_cli
