#include "stores.h"

namespace quendral {

bool streaming_pays(const DestinationPlane* planes, int count) {
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t stride = planes[i].stride < 0 ? -planes[i].stride : planes[i].stride;
    if (planes[i].rows <= 0) continue;
    if (planes[i].rows > 1 && stride < planes[i].row_bytes) return false;
    bytes += planes[i].rows * planes[i].row_bytes;
  }
  return bytes > kStreamingBytes;
}

}  // namespace quendral
