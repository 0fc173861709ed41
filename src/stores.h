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

// Destinations larger than this stream where every plane's rows leave no gaps. A quarter
// of a 32 MB last-level cache: a larger output, with its source passing through the same
// cache, is mostly evicted before anyone reads it, and streaming it skips the read of each
// line before it is written. Rows with gaps end and begin in lines that a streamed row
// shares with its neighbours, which then go through the caches as well, and streaming
// loses (docs/performance.md has the figures).
constexpr int64_t kStreamingBytes = int64_t{8} << 20;

bool streaming_pays(const DestinationPlane* planes, int count);

}  // namespace quendral

#endif
