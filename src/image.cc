#include "image.h"

namespace quendral {
namespace {

constexpr FormatInfo kFormats[] = {
    // indexed by quendral_format - 1
    {Depth::kPacked10, false, false},  // NV12_10LE40
    {Depth::kPacked10, false, true},   // NV16_10LE40
    {Depth::k16Msb, false, false},     // P010
    {Depth::k16Msb, false, true},      // P210
    {Depth::k16Lsb, true, false},      // I010
    {Depth::k16Lsb, true, true},       // I210
    {Depth::k8, false, false},         // NV12
    {Depth::k8, false, true},          // NV16
    {Depth::k8, true, false},          // I420
    {Depth::k8, true, true},           // I422
};
constexpr int kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

int64_t round_up(int64_t value, int64_t to) { return (value + to - 1) / to * to; }

// GStreamer's stride for a row of `samples`: packed rows in whole groups of four samples,
// every other row rounded up to 4 bytes.
int64_t gstreamer_stride(Depth depth, int64_t samples) {
  if (depth == Depth::kPacked10) return (samples + 3) / 4 * 5;
  return round_up(row_bytes(depth, samples), 4);
}

// Rows GStreamer reserves for each plane of a `height`-row image: a 4:2:0 luma plane is
// padded to an even row count, and so are all three planes of I422_10LE (I210); the
// other 4:2:2 formats and every 4:2:0 chroma plane get their rows as they are.
int64_t gstreamer_rows(quendral_format format, const FormatInfo& info, int height, int plane) {
  if (format == QUENDRAL_I210) return round_up(height, 2);
  if (plane == 0 && !info.chroma_422) return round_up(height, 2);
  return plane_shape(info, 1, height, plane).rows;
}

}  // namespace

const FormatInfo* format_info(int format) {
  return format >= 1 && format <= kFormatCount ? &kFormats[format - 1] : nullptr;
}

int64_t row_bytes(Depth depth, int64_t samples) {
  switch (depth) {
    case Depth::kPacked10:
      return (samples * 10 + 7) / 8;
    case Depth::k16Msb:
    case Depth::k16Lsb:
      return samples * 2;
    case Depth::k8:
      break;
  }
  return samples;
}

int plane_count(const FormatInfo& format) { return format.planar ? 3 : 2; }

PlaneShape plane_shape(const FormatInfo& format, int width, int height, int plane) {
  if (plane == 0) return {height, width};
  const int64_t rows = format.chroma_422 ? int64_t{height} : (int64_t{height} + 1) / 2;
  const int64_t samples = (int64_t{width} + 1) / 2;  // U (or V) samples of a chroma row
  return {rows, format.planar ? samples : 2 * samples};
}

ptrdiff_t fill_layout(quendral_image* image, quendral_format format, const FormatInfo& info,
                      int width, int height, uint8_t* buffer, quendral_layout layout) {
  // A stride is below 2^33 and a plane's rows at most 2^31, but a plane of 16-bit rows
  // reaches 2^63 and the planes together more: every product and sum is checked, and what
  // ptrdiff_t cannot hold (on a 32-bit target, far less) is refused.
  int64_t stride[3] = {0, 0, 0}, offset[3] = {0, 0, 0}, size = 0;
  for (int plane = 0; plane < plane_count(info); ++plane) {
    const PlaneShape shape = plane_shape(info, width, height, plane);
    const bool gstreamer = layout == QUENDRAL_LAYOUT_GSTREAMER;
    stride[plane] = gstreamer ? gstreamer_stride(info.depth, shape.samples)
                              : row_bytes(info.depth, shape.samples);
    const int64_t rows = gstreamer ? gstreamer_rows(format, info, height, plane) : shape.rows;
    offset[plane] = size;
    int64_t bytes;
    if (__builtin_mul_overflow(rows, stride[plane], &bytes) ||
        __builtin_add_overflow(size, bytes, &size) || stride[plane] > PTRDIFF_MAX ||
        size > PTRDIFF_MAX) {
      return QUENDRAL_ERROR_SIZE;
    }
  }
  image->format = format;
  image->width = width;
  image->height = height;
  for (int plane = 0; plane < 3; ++plane) {
    const bool used = plane < plane_count(info);
    image->data[plane] = used && buffer != nullptr ? buffer + offset[plane] : nullptr;
    image->stride[plane] = static_cast<ptrdiff_t>(stride[plane]);
  }
  return static_cast<ptrdiff_t>(size);
}

}  // namespace quendral
