// The library's own choice of stores for a destination, made on the whole image so that
// every slice of a frame is stored alike (both libraries use it).
#ifndef QUENDRAL_STORES_H
#define QUENDRAL_STORES_H

#include <stdint.h>

namespace quendral {

// One destination plane as the choice sees it.
struct DestinationPlane {
  int64_t rows;
  int64_t row_bytes;  // the bytes a call writes of each row
  int64_t stride;
};

// Calls that move more than this, the destination's bytes and the source's together,
// stream, gaps between rows or not, unless a destination plane's rows overlap each other.
// A quarter of a 32 MB last-level cache: a larger output, with its source passing through
// the same cache, is mostly evicted before anyone reads it, and streaming it skips the
// read of each line before it is written. Counting the source too takes in 1080p frames
// of 16-bit words either way (3.9 MB packed and 6.2 MB of words), which ran 1.2 to 1.3x
// as fast streamed out of the caches, read back right after or not; 1080p 8-bit frames
// (7 MB in all) stay in the caches. The lines that a
// row shares with its neighbours go through the caches; the rest streams, realigned in
// registers, and 4K rows with gaps (stride = row + 40 from 8 bytes into a line, or row +
// 64) ran 1.1 to 1.4x as fast streamed as through the caches (docs/performance.md).
// Output written over its own source (the drop-in's 8-bit in place) does not stream:
// there it ran at 0.77x (geometry.cc).
constexpr int64_t kStreamingBytes = int64_t{8} << 20;

// source_bytes: what the call reads, at most kStreamingBytes plus a plane's span.
bool streaming_pays(const DestinationPlane* planes, int count, int64_t source_bytes);

}  // namespace quendral

#endif
