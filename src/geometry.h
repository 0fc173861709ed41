// The drop-in's frame and slice geometry: what one call of quendralxxx() or
// quendralxxx7402() converts, computed once before the first row, and how.
#ifndef QUENDRAL_GEOMETRY_H
#define QUENDRAL_GEOMETRY_H

#include <stddef.h>
#include <stdint.h>

#include "dispatch.h"
#include "plane.h"

namespace quendral {

// Rows of a 4:2:0 frame: 1.5 x height, truncated toward zero. Above a height of
// 1,431,655,765 that is more than 32 bits hold.
int64_t frame_row_count(int32_t height);

// Every count and offset that can exceed 32 bits is 64 bits wide: a row of 1,717,986,945
// samples is more than 2^31 packed bytes, a frame of 1,431,655,766 rows more than 2^31
// rows, and either fits in memory with small enough strides.
struct Geometry {
  int32_t width;
  int32_t src_stride;  // the caller's strides
  int32_t dst_stride;
  int32_t dst_sample_bytes;  // 2 (16-bit output) or 1 (8-bit output)
  int64_t frame_rows;        // R: rows of the whole frame
  int64_t slice_rows;        // rows the call converts; 0 for an empty slice
  int64_t src_offset;        // first row of the slice x src_stride
  int64_t dst_offset;        // first row of the slice x dst_stride
  int64_t src_row_bytes;     // ceil(10 x width / 8): packed bytes of a row
  int64_t dst_row_bytes;     // width x bytes per output sample
  // The library's choice of stores for the whole frame (streaming_pays): the same for
  // every slice of a frame.
  bool streaming;
};

// Geometry for width > 0 and height > 0 (the callers refuse anything else).
// `part` 1 and 2 select halves, 3 to 6 quarters, anything else the whole frame; slice k
// of n converts rows floor(k R / n) to floor((k + 1) R / n) - 1, so the slices of any
// frame tile it exactly, on whole rows.
Geometry compute_geometry(int32_t width, int32_t height, int32_t src_stride, int32_t dst_stride,
                          int32_t part, int32_t dst_bytes_per_sample);

// How one call is converted: by a set and a choice of stores.
struct Route {
  const KernelSet* set;
  Stores stores;
};

// The route for one call: the portable kernels, with ordinary stores, when the source and
// destination bytes the call touches overlap so that an output byte can land on a source
// byte not yet read (8-bit output written over its own source from at or below it cannot:
// in place is converted at full speed); otherwise `set`, streaming where the geometry
// says so and the whole frame's output does not meet its source.
Route choose_route(const KernelSet& set, const uint8_t* src, const uint8_t* dst, const Geometry& g);

// The call's one plane job: its rows from `src` and `dst` as the caller passed them.
PlaneJob plane_job(const uint8_t* src, uint8_t* dst, const Geometry& g);

}  // namespace quendral

#endif
