// Frame and slice geometry of one call, computed once before the first row.
#ifndef QUENDRAL_GEOMETRY_H
#define QUENDRAL_GEOMETRY_H

#include <stddef.h>
#include <stdint.h>

#include "quendralxxx.h"

namespace quendral {

// A group is 40 packed bytes holding 32 samples: the kernels' unit of work.
constexpr int kGroupSamples = 32;
constexpr int kGroupBytes = 40;

// Frames whose destination exceeds this many bytes are written with streaming stores,
// which skip the read of each destination line before it is written. Below it the output
// is written through the caches, where the next stage can find it. A quarter of a 32 MB
// last-level cache: a larger output, with the source passing through the same cache,
// is mostly evicted before anyone reads it, and streaming it is far faster (see the
// Performance section of the documentation).
constexpr int64_t kStreamingFrameBytes = QUENDRAL_STREAMING_BYTES;

// Rows of a 4:2:0 frame: 1.5 x height, truncated toward zero. Above a height of
// 1,431,655,765 that is more than 32 bits hold.
int64_t frame_row_count(int32_t height);

// Every count and offset that can exceed 32 bits is 64 bits wide: a row of 1,717,986,945
// samples is more than 2^31 packed bytes, a frame of 1,431,655,766 rows more than 2^31
// rows, and either fits in memory with small enough strides.
struct Geometry {
  int32_t src_stride;  // the caller's strides
  int32_t dst_stride;
  int32_t dst_sample_bytes;  // 2 (16-bit output) or 1 (8-bit output)
  int64_t frame_rows;        // R: rows of the whole frame
  int64_t slice_rows;        // rows the call converts; 0 for an empty slice
  int64_t src_offset;        // first row of the slice x src_stride
  int64_t dst_offset;        // first row of the slice x dst_stride
  int32_t group_width;       // samples per row covered by whole groups (a multiple of 32)
  int32_t tail_width;        // samples left over after the whole groups (0 to 31)
  int64_t src_tail_offset;   // where a row's partial group begins: 40 bytes a whole group
  int64_t dst_tail_offset;   // and where its output begins
  int64_t src_row_bytes;     // ceil(10 x width / 8): packed bytes of a row
  int64_t dst_row_bytes;     // width x bytes per output sample
  int64_t src_skip;          // src_stride - src_tail_offset: from the end of a row's whole
  int64_t dst_skip;          // groups to the next row (dst_stride - dst_tail_offset)
  // The whole frame's destination, R x |dst_stride|, exceeds kStreamingFrameBytes, or the
  // caller asked for streaming stores (QUENDRAL_PART_WHOLE_STREAMING): the same for every
  // slice of a frame.
  bool streaming;
};

// Geometry for width > 0 and height > 0 (the callers refuse anything else).
// `part` 1 and 2 select halves, 3 to 6 quarters, anything else the whole frame
// (QUENDRAL_PART_WHOLE_STREAMING with streaming stores whatever its size); slice k of
// n converts rows floor(k R / n) to floor((k + 1) R / n) - 1, so the slices of any frame
// tile it exactly, on whole rows.
Geometry compute_geometry(int32_t width, int32_t height, int32_t src_stride, int32_t dst_stride,
                          int32_t part, int32_t dst_bytes_per_sample);

}  // namespace quendral

#endif
