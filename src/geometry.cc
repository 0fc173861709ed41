#include "geometry.h"

namespace quendral {

int64_t frame_row_count(int32_t height) {
  return int64_t{height} + height / 2;  // the division truncates toward zero, as 1.5 x does
}

Geometry compute_geometry(int32_t width, int32_t height, int32_t src_stride, int32_t dst_stride,
                          int32_t part, int32_t dst_bytes_per_sample) {
  Geometry g;
  g.src_stride = src_stride;
  g.dst_stride = dst_stride;
  g.dst_sample_bytes = dst_bytes_per_sample;
  g.frame_rows = frame_row_count(height);

  int64_t slices = 1, index = 0;
  if (part >= QUENDRAL_PART_FIRST_HALF && part <= QUENDRAL_PART_SECOND_HALF) {
    slices = 2;
    index = part - QUENDRAL_PART_FIRST_HALF;
  } else if (part >= QUENDRAL_PART_FIRST_QUARTER && part <= QUENDRAL_PART_FOURTH_QUARTER) {
    slices = 4;
    index = part - QUENDRAL_PART_FIRST_QUARTER;
  }
  const int64_t first = index * g.frame_rows / slices;
  const int64_t end = (index + 1) * g.frame_rows / slices;
  g.slice_rows = end - first;
  g.src_offset = first * src_stride;
  g.dst_offset = first * dst_stride;

  g.group_width = width - width % kGroupSamples;
  g.tail_width = width % kGroupSamples;
  g.src_tail_offset = int64_t{g.group_width / kGroupSamples} * kGroupBytes;
  g.dst_tail_offset = int64_t{g.group_width} * dst_bytes_per_sample;
  g.src_row_bytes = (int64_t{width} * 10 + 7) / 8;
  g.dst_row_bytes = int64_t{width} * dst_bytes_per_sample;
  g.src_skip = src_stride - g.src_tail_offset;
  g.dst_skip = dst_stride - g.dst_tail_offset;
  const int64_t dst_frame_bytes =
      g.frame_rows * (dst_stride < 0 ? -int64_t{dst_stride} : dst_stride);
  g.streaming = dst_frame_bytes > kStreamingFrameBytes || part == QUENDRAL_PART_WHOLE_STREAMING;
  return g;
}

}  // namespace quendral
