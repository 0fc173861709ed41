#include "stores.h"

namespace quendral {

bool streaming_pays(const DestinationPlane* planes, int count) {
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (planes[i].rows <= 0) continue;
    // A plane of one row may have any stride, PTRDIFF_MIN included, which has no
    // magnitude in int64: only its row counts.
    if (planes[i].rows == 1) {
      bytes += planes[i].row_bytes;
      continue;
    }
    const int64_t stride = planes[i].stride < 0 ? -planes[i].stride : planes[i].stride;
    if (stride < planes[i].row_bytes) return false;
    bytes += planes[i].rows * planes[i].row_bytes;
  }
  return bytes > kStreamingBytes;
}

}  // namespace quendral
