// The plane walker: which kernel it gives a call, and where it sends the kernels in
// frames whose rows or row counts exceed 32 bits.
#include "plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert.h"
#include "support/guarded_buffer.h"
#include "support/packed10.h"

namespace quendral {
namespace {

void in_order(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void fast(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void streaming(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
const FormatKernels kKernels = {in_order, fast, streaming};

TEST(PickKernel, OverlappingBuffersGoGroupByGroupUnlessTheWritesTrailTheReads) {
  // 8-bit output is 32 bytes per 40 source bytes: output whose first row begins at or
  // below the source's, in rows that advance no faster and lie at least an output row
  // apart, only ever lands on source bytes already read, and goes to the fast kernels.
  // Anything else that overlaps goes in order.
  std::vector<uint8_t> memory(1 << 16);
  uint8_t* base = memory.data() + (1 << 15);
  const struct {
    int bytes_per_sample;
    ptrdiff_t dst_from_src;
    int src_stride, dst_stride, part;
    convert_rows_fn expected;
  } cases[] = {
      {2, 0, 80, 64, 0, in_order},     // in place
      {2, 1, 80, 128, 0, in_order},    // one byte apart
      {2, 12 * 80, 80, 128, 0, fast},  // destination right after the source's last row
      {2, 12 * 80 - 1, 80, 128, 0, in_order},
      {2, -12 * 128, 80, 128, 0, fast},  // destination right before the source
      {2, -12 * 128 + 1, 80, 128, 0, in_order},
      {2, 6 * 80, 80, 128, 1, fast},       // the first half's source ends where dst begins
      {2, -1000, -80, -128, 0, in_order},  // negative strides: spans run downwards
      {2, -12 * 80 - 11 * 128 - 1, -80, -128, 0, fast},
      {1, 0, 80, 80, 0, fast},      // in place, equal strides
      {1, 0, 80, 64, 0, fast},      // in place, destination rows of the width
      {1, 0, 80, 64, 2, fast},      // the second half of it
      {1, -5, 80, 64, 0, fast},     // the destination a little below the source
      {1, 0, 64, 64, 0, fast},      // source rows of the width: they overlap, reads only
      {1, 0, 80, -64, 0, fast},     // destination rows running down from the first source row
      {1, 1, 80, 80, 0, in_order},  // one byte above
      {1, 24, 80, -64, 0, in_order},
      {1, 0, 80, 81, 0, in_order},  // destination rows advancing faster
      {1, 0, 63, 63, 0, in_order},  // source rows closer together than an output row
      {1, 0, -80, -80, 0, in_order},
  };
  for (const auto& c : cases) {
    const Geometry g =
        compute_geometry(64, 8, c.src_stride, c.dst_stride, c.part, c.bytes_per_sample);
    EXPECT_EQ(pick_kernel(kKernels, base, base + c.dst_from_src, g), c.expected)
        << 8 * c.bytes_per_sample << "-bit, dst at src + " << c.dst_from_src << ", strides "
        << c.src_stride << "/" << c.dst_stride << ", part " << c.part;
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

// --- Frames beyond 32 bits ----------------------------------------------------------------

// Kernels that record each call and convert only its corners (the first and the last
// group of its first and its last row, through the reference kernel), so that a call
// spanning gigabytes of lazily mapped memory touches a few pages. A partial group, which
// the walker converts through a buffer of one group, is converted whole.
struct KernelCall {
  const uint8_t* src;
  uint8_t* dst;
  int width, rows;
};
std::vector<KernelCall> recorded_calls;

template <convert_rows_fn kReference, int kDstGroupBytes>
void convert_corners(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                     ptrdiff_t dst_skip) {
  recorded_calls.push_back({src, dst, width, rows});
  const int64_t groups = width / kGroupSamples;
  const int64_t src_stride = groups * kGroupBytes + src_skip;
  const int64_t dst_stride = groups * kDstGroupBytes + dst_skip;
  for (const int64_t row : {int64_t{0}, int64_t{rows} - 1}) {
    for (const int64_t group : {int64_t{0}, groups - 1}) {
      kReference(src + row * src_stride + group * kGroupBytes,
                 dst + row * dst_stride + group * kDstGroupBytes, kGroupSamples, 1, 0, 0);
    }
  }
}

constexpr convert_rows_fn kCorners16 = convert_corners<convert10to16_c, 64>;
constexpr convert_rows_fn kCorners8 = convert_corners<convert10to8_c, 32>;
const KernelSet kCorners = {"corners", {kCorners16, kCorners16, kCorners16},
                            {kCorners8, kCorners8, kCorners8}};

void convert_with_corners(qtest::Output out, uint8_t* src, uint8_t* dst, int width, int height,
                          int src_stride, int dst_stride, int part) {
  recorded_calls.clear();
  if (out == qtest::Output::k16) {
    convert10to16(kCorners, src, dst, width, height, src_stride, dst_stride, part);
  } else {
    convert10to8(kCorners, src, dst, width, height, src_stride, dst_stride, part);
  }
}

// What the model writes for `samples` samples packed at `src`.
std::vector<uint8_t> model_row(qtest::Output out, const uint8_t* src, int samples) {
  std::vector<uint8_t> row(static_cast<size_t>(samples) * qtest::out_bytes_per_sample(out));
  qtest::model_call(out, src, row.data(), samples, 1, 0, 0, 0);
  return row;
}

TEST(HugeFrames, ARowOfMoreThan2GBEndsWithItsPartialGroup) {
  // 53,687,092 whole groups (2,147,483,680 packed bytes) and one sample more. The whole
  // groups are one kernel call; the partial group is read 2,147,483,680 bytes into the row.
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit process cannot map the 2 GB row and its output";
  constexpr int kWidth = 1717986945;
  const int64_t src_bytes = qtest::packed_bytes(kWidth);
  for (const qtest::Output out : {qtest::Output::k16, qtest::Output::k8}) {
    const int bps = qtest::out_bytes_per_sample(out);
    const int64_t dst_bytes = int64_t{kWidth} * bps;
    qtest::GuardedBuffer src({{0, src_bytes}}, true), dst({{0, dst_bytes}}, true);
    // Random bytes in the first group and in the last whole group with the partial one.
    std::mt19937 rng(bps);
    const int64_t last_group = src_bytes - 42;
    for (const int64_t at : {int64_t{0}, last_group}) {
      for (int64_t i = at; i < at + 42; ++i) src.origin()[i] = static_cast<uint8_t>(rng());
    }
    convert_with_corners(out, src.origin(), dst.origin(), kWidth, 1, 0, 0, 0);

    ASSERT_GE(recorded_calls.size(), 1u);
    EXPECT_EQ(recorded_calls[0].src, src.origin());
    EXPECT_EQ(recorded_calls[0].dst, dst.origin());
    EXPECT_EQ(recorded_calls[0].width, kWidth - 1);
    EXPECT_EQ(recorded_calls[0].rows, 1);
    const uint8_t* got = dst.origin();
    EXPECT_EQ(std::vector<uint8_t>(got, got + 32 * bps), model_row(out, src.origin(), 32));
    got = dst.origin() + dst_bytes - 33 * bps;
    EXPECT_EQ(std::vector<uint8_t>(got, got + 33 * bps),
              model_row(out, src.origin() + last_group, 33))
        << "the last whole group and the partial one";
  }
}

TEST(HugeFrames, EveryRowOfMoreThan2To31IsConvertedByExactlyOneSlice) {
  // 1,431,655,766 rows high: 2,147,483,649 rows, every one read from the same source row
  // and written one byte (16-bit: two bytes) after the one before. The kernels take at
  // most 2^31 - 1 rows a call; the walker hands them the rows of a slice in order, each
  // row once, and the slices of a frame together hand over every row.
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit process cannot map the 2 GB destination";
  constexpr int kHeight = 1431655766;
  const int64_t rows = int64_t{kHeight} + kHeight / 2;
  for (const qtest::Output out : {qtest::Output::k16, qtest::Output::k8}) {
    const int bps = qtest::out_bytes_per_sample(out);
    qtest::GuardedBuffer src({{0, 40}}, true), dst({{0, (rows - 1) * bps + 32 * bps}}, true);
    std::mt19937 rng(bps);
    for (int i = 0; i < 40; ++i) src.origin()[i] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> expected = model_row(out, src.origin(), 32);
    for (const std::vector<int>& parts : {std::vector<int>{0}, std::vector<int>{1, 2},
                                          std::vector<int>{3, 4, 5, 6}}) {
      int64_t next_row = 0;
      for (const int part : parts) {
        const qtest::SliceRows slice = qtest::slice_rows(kHeight, part);
        ASSERT_EQ(slice.first, next_row) << "part " << part;
        next_row = slice.first + slice.count;
        convert_with_corners(out, src.origin(), dst.origin(), 32, kHeight, 0, bps, part);
        int64_t row = slice.first;
        for (const KernelCall& call : recorded_calls) {
          ASSERT_EQ(call.src, src.origin()) << "part " << part << " row " << row;
          ASSERT_EQ(call.dst, dst.origin() + row * bps) << "part " << part << " row " << row;
          ASSERT_EQ(call.width, 32);
          row += call.rows;
        }
        EXPECT_EQ(row, next_row) << "part " << part;
        const uint8_t* last = dst.origin() + (next_row - 1) * bps;
        EXPECT_EQ(std::vector<uint8_t>(last, last + 32 * bps), expected) << "part " << part;
      }
      EXPECT_EQ(next_row, rows);
    }
  }
}

}  // namespace
}  // namespace quendral
