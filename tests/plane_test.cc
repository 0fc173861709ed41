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
  // A frame of height h has 1.5 h rows (truncated); any part of it is judged by the whole
  // frame, whichever way its rows run.
  const int32_t uhd_stride = 7680;  // a 3840-wide 16-bit row
  const int32_t uhd_small_height = static_cast<int32_t>(kStreamingFrameBytes / uhd_stride) / 3 * 2;
  const int32_t limit_stride = 8192;  // a 4096-wide 16-bit row
  const int32_t limit_rows = static_cast<int32_t>(kStreamingFrameBytes / limit_stride);
  ASSERT_EQ(limit_rows, 1024);
  const struct {
    int32_t width, stride, height;
    convert_rows_fn expected;
  } cases[] = {
      {3840, uhd_stride, uhd_small_height, fast},
      {3840, uhd_stride, uhd_small_height + 4, streaming},
      // Right on the limit: 683 rows of luma and 341 of chroma, exactly kStreamingFrameBytes.
      {4096, limit_stride, 683, fast},
      // One more row pair, 1026 rows.
      {4096, limit_stride, 684, streaming},
  };
  for (const auto& c : cases) {
    const int32_t src_stride = c.width / 4 * 5;
    for (const int32_t stride : {c.stride, -c.stride}) {
      for (const int part : {0, 3}) {
        const Geometry g = compute_geometry(c.width, c.height, src_stride, stride, part, 2);
        EXPECT_EQ(pick_kernel(kKernels, src, dst, g), c.expected)
            << c.width << "x" << c.height << ", " << g.frame_rows << " rows of " << stride
            << " bytes, part " << part;
      }
    }
  }
}

}  // namespace
}  // namespace quendral
