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

// Destinations that write more than this stream, gaps between rows or not, unless a
// plane's rows overlap each other. A quarter of a 32 MB last-level cache: a larger output,
// with its source passing through the same cache, is mostly evicted before anyone reads
// it, and streaming it skips the read of each line before it is written. The lines that a
// row shares with its neighbours go through the caches; the rest streams, realigned in
// registers, and 4K rows with gaps (stride = row + 40 from 8 bytes into a line, or row +
// 64) ran 1.1 to 1.4x as fast streamed as through the caches (docs/performance.md).
// Output written over its own source (the drop-in's 8-bit in place) does not stream:
// there it ran at 0.77x (geometry.cc).
constexpr int64_t kStreamingBytes = int64_t{8} << 20;

bool streaming_pays(const DestinationPlane* planes, int count);

}  // namespace quendral

#endif
