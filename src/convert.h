// What the exported functions of both libraries do, with a kernel set of the caller's choice: the tests,
// fuzzers and soak run every set of the build through the very same path.
#ifndef QUENDRAL_CONVERT_H
#define QUENDRAL_CONVERT_H

#include "dispatch.h"
#include "quendral.h"

namespace quendral {

void convert10to16(const KernelSet& kernels, unsigned char* src, unsigned char* dst, int width,
                   int height, int src_stride, int dst_stride, int part);
void convert10to8(const KernelSet& kernels, unsigned char* src, unsigned char* dst, int width,
                  int height, int src_stride, int dst_stride, int part);
// quendral_convert().
int convert_images(const KernelSet& kernels, const quendral_image* src, const quendral_image* dst,
                   int slice, int slices, unsigned flags);

}  // namespace quendral

#endif
