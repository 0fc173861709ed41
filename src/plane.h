// The plane walker: one call's selected rows through a kernel, partial groups included.
#ifndef QUENDRAL_PLANE_H
#define QUENDRAL_PLANE_H

#include <stdint.h>

#include "geometry.h"
#include "kernels.h"

namespace quendral {

// Converts the rows that `g` selects, reading from `src` and writing to `dst` (the
// pointers the caller passed, before any slice offset). `dst_bytes_per_sample` is 2 or 1.
void convert_plane(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, const Geometry& g,
                   int32_t src_stride, int32_t dst_stride, int dst_bytes_per_sample);

}  // namespace quendral

#endif
