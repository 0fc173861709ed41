// The plane walker: one call's selected rows through a kernel, partial groups included.
#ifndef QUENDRAL_PLANE_H
#define QUENDRAL_PLANE_H

#include <stdint.h>

#include "geometry.h"
#include "kernels.h"

namespace quendral {

// Frames whose destination exceeds this many bytes are written with streaming stores,
// which skip the read of each destination line before it is written. Below it the output
// is written through the caches, where the next stage can find it. A quarter of a 32 MB
// last-level cache: a larger output, with the source passing through the same cache,
// is mostly evicted before anyone reads it, and streaming it is far faster (see the
// Performance section of the README).
constexpr int64_t kStreamingFrameBytes = int64_t{8} << 20;

// The kernel for one call: in order when the source and destination bytes the call
// touches overlap so that an output byte can land on a source byte not yet read (8-bit
// output written over its own source from at or below it cannot: in place is converted
// at full speed), streaming for frames above kStreamingFrameBytes, fast otherwise.
convert_rows_fn pick_kernel(const FormatKernels& kernels, const uint8_t* src, const uint8_t* dst,
                            const Geometry& g);

// Converts the rows that `g` selects, reading from `src` and writing to `dst` (the
// pointers the caller passed, before any slice offset): whole groups through the kernel
// pick_kernel() gives the call, a partial last group through the in-order kernel.
void convert_plane(const FormatKernels& kernels, const uint8_t* src, uint8_t* dst,
                   const Geometry& g);

}  // namespace quendral

#endif
