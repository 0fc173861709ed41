#include "stores.h"

namespace quendral {

bool streaming_pays(const DestinationPlane* planes, int count, int64_t source_bytes) {
  for (int i = 0; i < count; ++i) {
    // A plane of one row may have any stride, PTRDIFF_MIN included, which has no
    // magnitude in int64: its rows cannot overlap.
    if (planes[i].rows <= 1) continue;
    const int64_t stride = planes[i].stride < 0 ? -planes[i].stride : planes[i].stride;
    if (stride < planes[i].row_bytes) return false;
  }
  // Stops adding once past the limit, so that no sum overflows.
  int64_t bytes = source_bytes;
  for (int i = 0; i < count && bytes <= kStreamingBytes; ++i) {
    if (planes[i].rows > 0) bytes += planes[i].rows * planes[i].row_bytes;
  }
  return bytes > kStreamingBytes;
}

}  // namespace quendral
