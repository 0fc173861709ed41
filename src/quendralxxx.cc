// The two exported functions and the checks that come before the plane walker.
#include "quendralxxx.h"

#include <stdio.h>

#include "convert.h"
#include "geometry.h"
#include "plane.h"

namespace quendral {
namespace {

// Calls outside the limits would loop forever (width) or convert nothing sensible
// (height); they are refused with one line naming the function and the value.
bool dimensions_ok(const char* function, int width, int height) {
  if (width <= 0) {
    fprintf(stderr, "%s: width %d is not positive; nothing converted\n", function, width);
    return false;
  }
  if (height <= 0) {
    fprintf(stderr, "%s: height %d is not positive; nothing converted\n", function, height);
    return false;
  }
  return true;
}

void convert(const KernelSet& kernels, const unsigned char* src, unsigned char* dst, int width,
             int height, int src_stride, int dst_stride, int part, int dst_sample_bytes) {
  const Geometry g =
      compute_geometry(width, height, src_stride, dst_stride, part, dst_sample_bytes);
  const Route route = choose_route(kernels, src, dst, g);
  const PlaneJob job = plane_job(src, dst, g);
  convert_planes(*route.set, route.stores, &job, 1);
}

}  // namespace

void convert10to16(const KernelSet& kernels, unsigned char* src, unsigned char* dst, int width,
                   int height, int src_stride, int dst_stride, int part) {
  // The pointer comparison comes before anything else is looked at.
  if (src == dst) {
    // Callers match this text byte for byte (see quendralxxx.h): it stays as it is.
    static const char kSameBuffer[] = "zq_debug convert10to16_neon src can't same as dst !!! \n";
    static_assert(sizeof(kSameBuffer) - 1 == 55, "the message is 55 bytes");
    fwrite(kSameBuffer, sizeof(kSameBuffer) - 1, 1, stderr);
    return;
  }
  if (!dimensions_ok("quendralxxx", width, height)) return;
  convert(kernels, src, dst, width, height, src_stride, dst_stride, part, 2);
}

void convert10to8(const KernelSet& kernels, unsigned char* src, unsigned char* dst, int width,
                  int height, int src_stride, int dst_stride, int part) {
  if (!dimensions_ok("quendralxxx7402", width, height)) return;
  convert(kernels, src, dst, width, height, src_stride, dst_stride, part, 1);
}

}  // namespace quendral

void quendralxxx(unsigned char* src, unsigned char* dst, int width, int height, int src_stride,
                 int dst_stride, int part) {
  quendral::convert10to16(quendral::active_kernels(), src, dst, width, height, src_stride,
                          dst_stride, part);
}

void quendralxxx7402(unsigned char* src, unsigned char* dst, int width, int height, int src_stride,
                     int dst_stride, int part) {
  quendral::convert10to8(quendral::active_kernels(), src, dst, width, height, src_stride,
                         dst_stride, part);
}
