// Frame and slice geometry of one call, computed once before the first row.
#ifndef QUENDRAL_GEOMETRY_H
#define QUENDRAL_GEOMETRY_H

#include <stddef.h>
#include <stdint.h>

namespace quendral {

// A group is 40 packed bytes holding 32 samples: the kernels' unit of work.
constexpr int kGroupSamples = 32;
constexpr int kGroupBytes = 40;

// Rows of a 4:2:0 frame: 1.5 x height, truncated toward zero and saturated to 32 bits.
int32_t frame_row_count(int32_t height);

struct Geometry {
  int32_t src_stride;  // the caller's strides
  int32_t dst_stride;
  int32_t dst_sample_bytes;  // 2 (16-bit output) or 1 (8-bit output)
  int32_t frame_rows;        // R: rows of the whole frame
  int32_t first_row;         // first row of the selected slice
  int32_t slice_rows;        // rows the call converts; 0 for an empty slice
  int64_t src_offset;        // first_row x src_stride
  int64_t dst_offset;        // first_row x dst_stride
  int32_t group_width;       // samples per row covered by whole groups (a multiple of 32)
  int32_t tail_width;        // samples left over after the whole groups (0 to 31)
  int64_t src_row_bytes;     // ceil(10 x width / 8): packed bytes of a row
  int64_t dst_row_bytes;     // width x bytes per output sample
  int64_t src_skip;          // src_stride - packed bytes of the whole groups of a row
  int64_t dst_skip;          // dst_stride - output bytes of the whole groups of a row
};

// Geometry for width > 0 and height > 0 (the callers refuse anything else).
// `part` 1 and 2 select halves, 3 to 6 quarters, anything else the whole frame; slice k of
// n converts rows floor(k R / n) to floor((k + 1) R / n) - 1, so the slices of any frame
// tile it exactly, on whole rows.
Geometry compute_geometry(int32_t width, int32_t height, int32_t src_stride, int32_t dst_stride,
                          int32_t part, int32_t dst_bytes_per_sample);

}  // namespace quendral

#endif
