#include "geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace quendral {
namespace {

TEST(FrameRowCount, IsOneAndAHalfTimesHeightTruncated) {
  const struct {
    int32_t height;
    int64_t rows;
  } cases[] = {
      {1, 1},
      {2, 3},
      {3, 4},
      {5, 7},
      {1080, 1620},
      {1431655765, 2147483647},
      {1431655766, 2147483649LL},  // the first height whose rows 32 bits do not hold
      {INT32_MAX, 3221225470LL},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_row_count(c.height), c.rows) << c.height;
}

struct SliceCase {
  int32_t width, height, src_stride, dst_stride, part, bytes_per_sample;
  int64_t slice_rows, src_offset, dst_offset;
};

class SliceTable : public testing::TestWithParam<SliceCase> {};

TEST_P(SliceTable, GivesFirstRowCountAndOffsets) {
  const SliceCase& c = GetParam();
  const Geometry g =
      compute_geometry(c.width, c.height, c.src_stride, c.dst_stride, c.part, c.bytes_per_sample);
  EXPECT_EQ(g.slice_rows, c.slice_rows);
  EXPECT_EQ(g.src_offset, c.src_offset);
  EXPECT_EQ(g.dst_offset, c.dst_offset);
}

INSTANTIATE_TEST_SUITE_P(FullHd, SliceTable,
                         testing::Values(
                             // 1920 x 1080: R = 1620, halves of 810 rows, quarters of 405.
                             SliceCase{1920, 1080, 2400, 3840, 0, 2, 1620, 0, 0},
                             SliceCase{1920, 1080, 2400, 3840, 1, 2, 810, 0, 0},
                             SliceCase{1920, 1080, 2400, 3840, 2, 2, 810, 1944000, 3110400},
                             SliceCase{1920, 1080, 2400, 1920, 2, 1, 810, 1944000, 1555200},
                             SliceCase{1920, 1080, 2400, 3840, 3, 2, 405, 0, 0},
                             SliceCase{1920, 1080, 2400, 3840, 4, 2, 405, 972000, 1555200},
                             SliceCase{1920, 1080, 2400, 3840, 5, 2, 405, 1944000, 3110400},
                             SliceCase{1920, 1080, 2400, 3840, 6, 2, 405, 2916000, 4665600},
                             SliceCase{1920, 1080, 2400, 1920, 4, 1, 405, 972000, 777600},
                             SliceCase{1920, 1080, 2400, 1920, 6, 1, 405, 2916000, 2332800}));

INSTANTIATE_TEST_SUITE_P(
    SmallFrames, SliceTable,
    testing::Values(
        // 64 x 8, R = 12: part 4 reads from 288 and writes from 432, three rows.
        SliceCase{64, 8, 96, 144, 4, 2, 3, 288, 432},
        // Negative strides: rows follow one another towards lower addresses.
        SliceCase{64, 8, -96, -144, 2, 2, 6, -576, -864},
        SliceCase{64, 8, -96, -144, 6, 2, 3, -864, -1296},
        // height 1: one row; height 3: R = 4, one row per quarter.
        SliceCase{64, 1, 80, 128, 0, 2, 1, 0, 0}, SliceCase{64, 3, 80, 128, 3, 2, 1, 0, 0},
        SliceCase{64, 3, 80, 128, 6, 2, 1, 240, 384},
        // Selectors outside 1..6 take the whole frame.
        SliceCase{64, 8, 80, 128, 7, 2, 12, 0, 0}, SliceCase{64, 8, 80, 128, 100, 2, 12, 0, 0},
        SliceCase{64, 8, 80, 128, -1, 2, 12, 0, 0},
        SliceCase{64, 8, 80, 128, INT32_MIN, 2, 12, 0, 0},
        SliceCase{64, 8, 80, 128, INT32_MAX, 2, 12, 0, 0},
        SliceCase{64, 8, 80, 128, 0x10000, 2, 12, 0, 0}));

INSTANTIATE_TEST_SUITE_P(
    RowCountsTheSlicesDoNotDivide, SliceTable,
    testing::Values(
        // R = 7: halves of 3 and 4 rows, quarters of 1, 2, 2, 2 rows, always whole rows.
        SliceCase{64, 5, 80, 128, 1, 2, 3, 0, 0}, SliceCase{64, 5, 80, 128, 2, 2, 4, 240, 384},
        SliceCase{64, 5, 80, 128, 3, 2, 1, 0, 0}, SliceCase{64, 5, 80, 128, 4, 2, 2, 80, 128},
        SliceCase{64, 5, 80, 128, 5, 2, 2, 240, 384}, SliceCase{64, 5, 80, 128, 6, 2, 2, 400, 640},
        // R = 1: the first three quarters are empty, the last one holds the row.
        SliceCase{64, 1, 80, 128, 3, 2, 0, 0, 0}, SliceCase{64, 1, 80, 128, 5, 2, 0, 0, 0},
        SliceCase{64, 1, 80, 128, 6, 2, 1, 0, 0}, SliceCase{64, 1, 80, 128, 2, 2, 1, 0, 0}));

INSTANTIATE_TEST_SUITE_P(RowsBeyond32Bits, SliceTable,
                         testing::Values(
                             // 1,431,655,766 rows high: R = 2,147,483,649, one source row (stride
                             // 0) and one byte between destination rows. Every row falls in exactly
                             // one slice: row 1,610,612,735 in part 5, the last two rows in part 6.
                             SliceCase{32, 1431655766, 0, 1, 0, 1, 2147483649LL, 0, 0},
                             SliceCase{32, 1431655766, 0, 1, 1, 1, 1073741824, 0, 0},
                             SliceCase{32, 1431655766, 0, 1, 2, 1, 1073741825, 0, 1073741824},
                             SliceCase{32, 1431655766, 0, 1, 5, 1, 536870912, 0, 1073741824},
                             SliceCase{32, 1431655766, 0, 1, 6, 1, 536870913, 0, 1610612736},
                             SliceCase{32, INT32_MAX, 0, -1, 6, 1, 805306368, 0, -2415919102LL}));

INSTANTIATE_TEST_SUITE_P(
    OffsetsBeyond32Bits, SliceTable,
    testing::Values(
        // 3 x R x stride exceeds 2^31; the offsets stay exact.
        SliceCase{1920, 1080, 2000000, 2000000, 6, 2, 405, 2430000000LL, 2430000000LL},
        SliceCase{32, 1000000, 1000000, -1000000, 2, 2, 750000, 750000000000LL, -750000000000LL}));

TEST(Geometry, RowBytesOfEveryWidth) {
  const struct {
    int32_t width;
    int64_t src_row_bytes, dst_row_bytes16;
  } cases[] = {
      {32, 40, 64},
      {1920, 2400, 3840},
      {1, 2, 2},
      {31, 39, 62},
      {33, 42, 66},
      {70, 88, 140},
      // The narrowest row whose whole groups exceed 2^31 - 1 bytes.
      {1717986945, 2147483682LL, 3435973890LL},
  };
  for (const auto& c : cases) {
    const Geometry g = compute_geometry(c.width, 2, 4000, 4000, 0, 2);
    EXPECT_EQ(g.src_row_bytes, c.src_row_bytes) << c.width;
    EXPECT_EQ(g.dst_row_bytes, c.dst_row_bytes16) << c.width;
  }
}

TEST(Geometry, ThePlaneJobStartsAtTheSlicesFirstRow) {
  std::vector<uint8_t> src(4096), dst(8192);
  const Geometry g = compute_geometry(64, 8, 96, 144, 4, 2);
  const PlaneJob job = plane_job(src.data(), dst.data(), g);
  EXPECT_EQ(job.op, RowOp::k10to16);
  EXPECT_EQ(job.samples, 64);
  EXPECT_EQ(job.rows, 3);
  EXPECT_EQ(job.src[0], src.data() + 288);
  EXPECT_EQ(job.src[1], nullptr);
  EXPECT_EQ(job.dst[0], dst.data() + 432);
  EXPECT_EQ(job.src_stride[0], 96);
  EXPECT_EQ(job.dst_stride[0], 144);
  EXPECT_EQ(plane_job(src.data(), dst.data(), compute_geometry(64, 8, 96, 144, 4, 1)).op,
            RowOp::k10to8);
}

}  // namespace
}  // namespace quendral
