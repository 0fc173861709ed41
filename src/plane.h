// The plane walker: one call's selected rows through a kernel, partial groups included.
#ifndef QUENDRAL_PLANE_H
#define QUENDRAL_PLANE_H

#include <stdint.h>

#include "geometry.h"
#include "kernels.h"

namespace quendral {

// How one call is converted.
struct Route {
  convert_rows_fn kernel;       // whole groups: the set's kernel, or the portable one (below)
  convert_rows_fn tail_kernel;  // a row's partial group, on a copy, with ordinary stores
  bool streaming;               // `kernel` is the set's streaming kernel
};

// The route for one call of output format `g.dst_sample_bytes`: the portable kernel, with
// ordinary stores, when the source and destination bytes the call touches overlap so that
// an output byte can land on a source byte not yet read (8-bit output written over its own
// source from at or below it cannot: in place is converted at full speed); otherwise the
// set's kernel, its streaming one for frames that stream (Geometry::streaming) when the
// set has one.
Route choose_route(const KernelSet& set, const uint8_t* src, const uint8_t* dst, const Geometry& g);

// Converts the rows that `g` selects, reading from `src` and writing to `dst` (the
// pointers the caller passed, before any slice offset), along choose_route(): whole groups
// straight through the kernel, a row's partial last group through the set's kernel (with
// ordinary stores) on a zero-padded copy; streamed stores are fenced before it returns.
void convert_plane(const KernelSet& set, const uint8_t* src, uint8_t* dst, const Geometry& g);

}  // namespace quendral

#endif
