// The exported functions through the shared library, as a caller sees them: output
// values, slices, strides of both signs, gaps, overlap, in-place conversion, the exact
// bytes a call touches, and what it says on stderr. Calls on several threads at once are
// in concurrency_test.cc.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "quendralxxx.h"
#include "support/frame.h"
#include "support/guarded_buffer.h"
#include "support/kernel_set.h"
#include "support/packed10.h"
#include "support/stderr_capture.h"

namespace {

const testing::Environment* const kSkipUnusableSet =
    testing::AddGlobalTestEnvironment(new qtest::SkipUnlessRequestedSetRuns);

using qtest::Call;
using qtest::Output;

// Runs `c` through the library and through the model on separate copies of the same
// random buffers and compares every byte of both, margins and gaps included.
void expect_matches_model(const Call& c, uint32_t seed) {
  std::mt19937 rng(seed);
  qtest::Plane src = qtest::make_plane(c.frame_rows(), c.src_stride, c.src_row_bytes(), rng);
  qtest::Plane dst = qtest::make_plane(c.frame_rows(), c.dst_stride, c.dst_row_bytes(), rng);
  qtest::Plane src_model = src, dst_model = dst;
  qtest::StderrCapture err;
  qtest::run_library(c, src.row0(), dst.row0());
  EXPECT_EQ(err.text(), "") << c;
  qtest::model_call(c.out, src_model.row0(), dst_model.row0(), c.width, c.height, c.src_stride,
                    c.dst_stride, c.part);
  EXPECT_EQ(src.bytes, src_model.bytes) << c << ": the source changed";
  EXPECT_EQ(dst.bytes, dst_model.bytes) << c;
}

class Layouts : public testing::TestWithParam<Call> {};

// Every part, and the whole frame with streaming stores asked for: the same bytes.
const int kEveryPart[] = {0, 1, 2, 3, 4, 5, 6, 0x10000};

TEST_P(Layouts, EverySliceMatchesTheModel) {
  for (const int part : kEveryPart) {
    expect_matches_model(GetParam().with_part(part), 1000 + part);
  }
}

std::vector<Call> layouts() {
  std::vector<Call> calls;
  for (const Output out : {Output::k16, Output::k8}) {
    const int bps = qtest::out_bytes_per_sample(out);
    calls.push_back({out, 64, 8, 80, 64 * bps, 0});         // tight rows
    calls.push_back({out, 64, 8, 96, 72 * bps, 0});         // gaps between rows
    calls.push_back({out, 64, 8, -96, -72 * bps, 0});       // negative strides
    calls.push_back({out, 64, 8, 96, -64 * bps, 0});        // mixed signs
    calls.push_back({out, 32, 3, 40, 32 * bps, 0});         // one group per row, R = 4
    calls.push_back({out, 256, 5, 333, 300 * bps, 0});      // R = 7: uneven slices
    calls.push_back({out, 96, 1, 120, 96 * bps, 0});        // a single row
    calls.push_back({out, 64, 8, 0, 64 * bps, 0});          // every row from one source row
    calls.push_back({out, 64, 8, 80, 0, 0});                // every row onto one: last wins
    calls.push_back({out, 64, 8, 80, 40 * bps, 0});         // overlapping destination rows
    for (const int width : {1, 4, 31, 33, 70, 100, 161}) {  // partial last groups
      calls.push_back({out, width, 6, width * 2 + 3, width * bps + 5, 0});
      calls.push_back({out, width, 6, -(width * 2 + 3), -(width * bps + 5), 0});
    }
  }
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Frames, Layouts, testing::ValuesIn(layouts()));

TEST(OutputValues, AreSampleTimes64OrSampleShiftedRightBy2) {
  const std::vector<uint16_t> samples = {
      1023, 512, 511, 1,  0,  0x3FC, 0x3FB, 0x200, 0x1FF, 0x004, 0x003, 2,  3,  4,  5,  6,
      7,    8,   9,   10, 11, 12,    13,    14,    15,    16,    17,    18, 19, 20, 21, 22};
  std::vector<uint8_t> src = qtest::pack(samples);
  std::vector<uint8_t> out16(64), out8(32);
  quendralxxx(src.data(), out16.data(), 32, 1, 40, 64, 0);
  quendralxxx7402(src.data(), out8.data(), 32, 1, 40, 32, 0);
  const uint16_t first_words[] = {0xFFC0, 0x8000, 0x7FC0, 0x0040, 0x0000};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(out16[2 * k] | out16[2 * k + 1] << 8, first_words[k]) << k;
  }
  const uint8_t truncated[] = {0xFF, 0xFF, 0xFE, 0x80, 0x7F, 0x01, 0x00};  // samples 0, 5..10
  EXPECT_EQ(out8[0], truncated[0]);
  for (int k = 1; k < 7; ++k) EXPECT_EQ(out8[4 + k], truncated[k]) << k;
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(out16[2 * k] | out16[2 * k + 1] << 8, samples[k] << 6) << k;
    EXPECT_EQ(out8[k], samples[k] >> 2) << k;
  }
}

// Random source and destination planes for a whole-frame call, and the destination after it.
struct WholeFrame {
  WholeFrame(const Call& whole, uint32_t seed) : rng(seed) {
    src = qtest::make_plane(whole.frame_rows(), whole.src_stride, whole.src_row_bytes(), rng);
    dst = qtest::make_plane(whole.frame_rows(), whole.dst_stride, whole.dst_row_bytes(), rng);
    expected = dst;
    qtest::run_library(whole, src.row0(), expected.row0());
  }
  std::mt19937 rng;
  qtest::Plane src, dst, expected;
};

TEST(Slices, TileTheFrameForEveryHeight) {
  // Halves, then quarters, one after another, give the whole-frame result; for row counts
  // the slices do not divide as well, and no byte between rows is written.
  for (const Output out : {Output::k16, Output::k8}) {
    for (int height = 1; height <= 12; ++height) {
      const Call whole{out, 96, height, 130, 96 * qtest::out_bytes_per_sample(out) + 7, 0};
      WholeFrame f(whole, height);
      for (const std::vector<int>& parts : {std::vector<int>{1, 2}, std::vector<int>{6, 4, 3, 5}}) {
        qtest::Plane sliced = f.dst;
        for (const int part : parts) {
          qtest::run_library(whole.with_part(part), f.src.row0(), sliced.row0());
        }
        EXPECT_EQ(sliced.bytes, f.expected.bytes) << whole << " in " << parts.size() << " slices";
      }
    }
  }
}

// --- The exact bytes a call touches, shown with PROT_NONE pages against them -------------

// Every selected row of both buffers is placed flush against a fenced page, either just
// after its last byte or just before its first, and rows lie two pages apart (downwards
// for a negative stride), so any byte read or written outside the rows faults.
void run_fenced(const Call& layout, bool flush_end) {
  const int64_t page = static_cast<int64_t>(qtest::page_size());
  ASSERT_LT(layout.dst_row_bytes(), page);
  Call c = layout;
  c.src_stride = static_cast<int>(layout.src_stride < 0 ? -2 * page : 2 * page);
  c.dst_stride = static_cast<int>(layout.dst_stride < 0 ? -2 * page : 2 * page);
  const qtest::SliceRows slice = qtest::slice_rows(c.height, c.part);
  qtest::GuardedBuffer src(
      qtest::row_ranges(slice.first, slice.count, c.src_stride, c.src_row_bytes()), flush_end);
  const std::vector<qtest::Range> dst_rows =
      qtest::row_ranges(slice.first, slice.count, c.dst_stride, c.dst_row_bytes());
  // Row 0 of a slice's buffer lies outside its mapping, and the two buffers' row 0 can
  // then be one address: the call would be the 16-bit function's refusal of src == dst.
  // A mapping made while the first is held lies elsewhere.
  std::unique_ptr<qtest::GuardedBuffer> held;
  auto dst_buffer = std::make_unique<qtest::GuardedBuffer>(dst_rows, flush_end);
  if (dst_buffer->origin() == src.origin()) {
    held = std::move(dst_buffer);
    dst_buffer = std::make_unique<qtest::GuardedBuffer>(dst_rows, flush_end);
  }
  const qtest::GuardedBuffer& dst = *dst_buffer;

  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> src_rows(slice.count);
  for (int64_t i = 0; i < slice.count; ++i) {
    src_rows[i].resize(c.src_row_bytes());
    qtest::fill_random(src_rows[i], rng);
    std::memcpy(src.origin() + (slice.first + i) * c.src_stride, src_rows[i].data(),
                src_rows[i].size());
  }
  qtest::run_library(c, src.origin(), dst.origin());

  // The converted rows hold the conversion of their source row.
  for (int64_t i = 0; i < slice.count; ++i) {
    std::vector<uint8_t> expected(c.dst_row_bytes());
    qtest::model_call(c.out, src_rows[i].data(), expected.data(), c.width, 1, 0, 0, 0);
    const uint8_t* got = dst.origin() + (slice.first + i) * c.dst_stride;
    ASSERT_EQ(std::vector<uint8_t>(got, got + expected.size()), expected)
        << c << " row " << slice.first + i;
  }
}

class Fenced : public testing::TestWithParam<Call> {};

TEST_P(Fenced, TouchesOnlyTheBytesOfItsRows) {
  for (const int part : kEveryPart) {
    for (const bool flush_end : {true, false}) run_fenced(GetParam().with_part(part), flush_end);
  }
}

std::vector<Call> fenced_layouts() {
  std::vector<Call> calls;
  for (const Output out : {Output::k16, Output::k8}) {
    for (const int width : {32, 64, 1, 33, 70, 1023}) {
      calls.push_back({out, width, 4, 1, 1, 0});
      calls.push_back({out, width, 3, -1, -1, 0});
      calls.push_back({out, width, 5, 1, -1, 0});
    }
  }
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Rows, Fenced, testing::ValuesIn(fenced_layouts()));

TEST(Fenced, TightFrameFlushAgainstBothGuards) {
  // Rows without gaps: the whole extent of each slice sits against a guard page at its
  // start, then at its end.
  for (const Output out : {Output::k16, Output::k8}) {
    for (const int part : kEveryPart) {
      for (const bool at_end : {false, true}) {
        const Call c{out, 160, 8, 200, 160 * qtest::out_bytes_per_sample(out), part};
        const qtest::SliceRows slice = qtest::slice_rows(c.height, c.part);
        const int64_t src_first = slice.first * c.src_stride;
        const int64_t dst_first = slice.first * c.dst_stride;
        qtest::GuardedBuffer src({{src_first, src_first + slice.count * c.src_stride}}, at_end);
        qtest::GuardedBuffer dst({{dst_first, dst_first + slice.count * c.dst_stride}}, at_end);
        std::mt19937 rng(part);
        for (int64_t i = 0; i < slice.count * c.src_stride; ++i) {
          src.origin()[src_first + i] = static_cast<uint8_t>(rng());
        }
        qtest::run_library(c, src.origin(), dst.origin());
        std::vector<uint8_t> expected(slice.count * c.dst_stride);
        for (int64_t r = 0; r < slice.count; ++r) {
          qtest::model_call(out, src.origin() + src_first + r * c.src_stride,
                            expected.data() + r * c.dst_stride, c.width, 1, 0, 0, 0);
        }
        const uint8_t* got = dst.origin() + dst_first;
        EXPECT_EQ(std::vector<uint8_t>(got, got + expected.size()), expected) << c;
      }
    }
  }
}

// --- Refusals and messages -----------------------------------------------------------------

TEST(SameBuffer, SixteenBitRefusesWithItsMessageAndTouchesNothing) {
  const struct {
    int width, height, src_stride, dst_stride, part;
  } cases[] = {{64, 8, 80, 128, 0},
               {0, 0, 0, 0, 0},
               {-32, -5, -1, -1, -1},
               {64, 8, 80, 128, 6},
               {33, 1, INT_MIN, INT_MAX, INT_MIN}};
  for (const auto& p : cases) {
    std::vector<uint8_t> buffer(4096, 0x3C);
    qtest::StderrCapture err;
    quendralxxx(buffer.data(), buffer.data(), p.width, p.height, p.src_stride, p.dst_stride,
                p.part);
    EXPECT_EQ(err.text(), qtest::expected_stderr(Output::k16, p.width, p.height, true));
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0x3C));
  }
}

TEST(SameBuffer, OverlapAtAnotherAddressIsConvertedInOrder) {
  // dst one byte (or a few groups) past src: no message; each group reads the bytes that
  // earlier groups have already written.
  for (const Output out : {Output::k16, Output::k8}) {
    for (const int offset : {1, 3, 40, 41, -1, -64}) {
      std::mt19937 rng(offset + 100);
      const Call c{out, 96, 2, 120, 96 * qtest::out_bytes_per_sample(out), 0};
      std::vector<uint8_t> memory(2048);
      qtest::fill_random(memory, rng);
      std::vector<uint8_t> expected = memory;
      uint8_t* src = memory.data() + 512;
      qtest::StderrCapture err;
      qtest::run_library(c, src, src + offset);
      EXPECT_EQ(err.text(), "");
      qtest::model_call(out, expected.data() + 512, expected.data() + 512 + offset, c.width,
                        c.height, c.src_stride, c.dst_stride, 0);
      EXPECT_EQ(memory, expected) << c << " dst at src + " << offset;
    }
  }
}

TEST(BadDimensions, ConvertNothingAndSayWhichValue) {
  const struct {
    int width, height;
  } cases[] = {{0, 8}, {-32, 8}, {64, 0}, {64, -3}, {INT_MIN, INT_MIN}};
  for (const Output out : {Output::k16, Output::k8}) {
    for (const auto& p : cases) {
      std::vector<uint8_t> src(1024, 0x11), dst(1024, 0x22);
      qtest::StderrCapture err;
      qtest::run_library({out, p.width, p.height, 80, 128, 0}, src.data(), dst.data());
      EXPECT_EQ(err.text(), qtest::expected_stderr(out, p.width, p.height, false));
      EXPECT_EQ(src, std::vector<uint8_t>(1024, 0x11));
      EXPECT_EQ(dst, std::vector<uint8_t>(1024, 0x22));
    }
  }
}

// --- In-place eight-bit conversion ---------------------------------------------------------

// The buffer after converting `c` (or its slices, in order) in place, and what the
// contract says it must hold: every written byte as a separate conversion writes it,
// every other byte its packed source byte.
struct InPlace {
  std::vector<uint8_t> converted, expected;
};

InPlace convert_in_place(const Call& c, const std::vector<int>& parts) {
  std::mt19937 rng(c.width + c.height + c.dst_stride);
  qtest::Plane memory = qtest::make_plane(c.frame_rows(), c.src_stride, c.src_row_bytes(), rng);
  InPlace result;
  // Separate source, destination initialised with the packed bytes: the expected result.
  qtest::Plane expected = memory;
  for (const int part : parts) {
    quendralxxx7402(memory.row0(), expected.row0(), c.width, c.height, c.src_stride, c.dst_stride,
                    part);
  }
  result.expected = expected.bytes;
  // memory doubles as the pristine source above; now convert it in place.
  for (const int part : parts) {
    quendralxxx7402(memory.row0(), memory.row0(), c.width, c.height, c.src_stride, c.dst_stride,
                    part);
  }
  result.converted = memory.bytes;
  return result;
}

TEST(InPlace, GivesTheSeparateBufferResult) {
  const struct {
    int width, height, src_stride, dst_stride;
  } cases[] = {
      {64, 8, 80, 80},     // equal strides, tight
      {64, 8, 96, 96},     // equal strides, gaps
      {64, 8, 80, 64},     // dst_stride = width, src_stride = 1.25 width
      {640, 6, 800, 640},  // the same, wider
      {64, 8, 96, 70},     // dst_stride between the two
      {70, 6, 88, 70},     // partial last group
      {70, 6, 90, 88},    {1, 5, 2, 1},
  };
  for (const auto& p : cases) {
    const Call c{Output::k8, p.width, p.height, p.src_stride, p.dst_stride, 0};
    for (const int part : kEveryPart) {
      qtest::StderrCapture err;
      const InPlace r = convert_in_place(c.with_part(part), {part});
      EXPECT_EQ(err.text(), "");
      EXPECT_EQ(r.converted, r.expected) << c.with_part(part);
    }
    for (const std::vector<int>& order : {std::vector<int>{1, 2}, std::vector<int>{3, 4, 5, 6}}) {
      const InPlace r = convert_in_place(c, order);
      EXPECT_EQ(r.converted, r.expected) << c << " in slices in ascending order";
    }
  }
}

TEST(InPlace, SlicesInAnyOrderNeedStridesOfAtLeastThePackedRow) {
  // With equal strides of at least the packed row, each slice reads and writes only the
  // bytes of its own rows: the slices may come in any order, or at once. With strides from
  // the width up to the packed row, the last source row of a slice reaches into the first
  // output row of the next one, so the slices are only promised to work one after another
  // in ascending order (4 samples a row at stride 4: byte 4 is the last packed byte of
  // row 0 and the first output byte of row 1).
  const struct {
    int width, height, stride;
    std::vector<int> descending;
    bool any_order;
  } cases[] = {
      {4, 2, 5, {2, 1}, true},          {4, 2, 4, {2, 1}, false},   {64, 8, 80, {6, 5, 4, 3}, true},
      {64, 8, 79, {6, 5, 4, 3}, false}, {64, 8, 64, {2, 1}, false},
  };
  for (const auto& p : cases) {
    const Call c{Output::k8, p.width, p.height, p.stride, p.stride, 0};
    std::vector<int> ascending(p.descending.rbegin(), p.descending.rend());
    const InPlace up = convert_in_place(c, ascending);
    EXPECT_EQ(up.converted, up.expected) << c << " in ascending slices";
    if (p.any_order) {
      const InPlace down = convert_in_place(c, p.descending);
      EXPECT_EQ(down.converted, down.expected) << c << " in descending slices";
    }
  }
}

}  // namespace
