// Which kernel the plane walker gives a call.
#include "plane.h"

#include <gtest/gtest.h>

#include <vector>

namespace quendral {
namespace {

void in_order(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void fast(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void streaming(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
const FormatKernels kKernels = {in_order, fast, streaming};

TEST(PickKernel, OverlappingBuffersGoGroupByGroup) {
  std::vector<uint8_t> memory(1 << 16);
  uint8_t* base = memory.data() + (1 << 15);
  const struct {
    ptrdiff_t dst_from_src;
    int src_stride, dst_stride, part;
    convert_rows_fn expected;
  } cases[] = {
      {0, 80, 64, 0, in_order},     // in place
      {1, 80, 128, 0, in_order},    // one byte apart
      {12 * 80, 80, 128, 0, fast},  // destination right after the source's last row
      {12 * 80 - 1, 80, 128, 0, in_order},
      {-12 * 128, 80, 128, 0, fast},  // destination right before the source
      {-12 * 128 + 1, 80, 128, 0, in_order},
      {6 * 80, 80, 128, 1, fast},       // the first half's source ends where dst begins
      {-1000, -80, -128, 0, in_order},  // negative strides: spans run downwards
      {-12 * 80 - 11 * 128 - 1, -80, -128, 0, fast},
  };
  for (const auto& c : cases) {
    const Geometry g = compute_geometry(64, 8, c.src_stride, c.dst_stride, c.part, 2);
    EXPECT_EQ(pick_kernel(kKernels, base, base + c.dst_from_src, g), c.expected)
        << "dst at src + " << c.dst_from_src << ", strides " << c.src_stride << "/" << c.dst_stride;
  }
}

TEST(PickKernel, StreamsOnlyFramesFarLargerThanTheCaches) {
  // Only addresses are compared: two far apart, never dereferenced.
  const uint8_t* src = reinterpret_cast<const uint8_t*>(uintptr_t{0x10000000});
  uint8_t* dst = reinterpret_cast<uint8_t*>(uintptr_t{0x80000000});
  const int32_t stride = 7680;  // a 3840-wide 16-bit row
  const int32_t rows_at_limit = static_cast<int32_t>(kStreamingFrameBytes / stride);
  // A frame of height h has 1.5 h rows; any part of it is judged by the whole frame.
  const int32_t small_height = rows_at_limit / 3 * 2;
  const int32_t large_height = small_height + 4;
  for (const int part : {0, 3}) {
    EXPECT_EQ(pick_kernel(kKernels, src, dst,
                          compute_geometry(3840, small_height, 4800, stride, part, 2)),
              fast);
    EXPECT_EQ(pick_kernel(kKernels, src, dst,
                          compute_geometry(3840, large_height, 4800, -stride, part, 2)),
              streaming);
  }
}

}  // namespace
}  // namespace quendral
