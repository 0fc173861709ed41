// The plane walker: which kernels and stores the drop-in gives a call, the store choice,
// the fence, every set streaming rows and their partial groups at any alignment for every
// row operation, and where it sends the kernels in frames whose rows or row counts exceed
// 32 bits.
#include "plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "geometry.h"
#include "quendralxxx.h"
#include "stores.h"
#include "support/guarded_buffer.h"
#include "support/packed10.h"
#include "support/row_ops.h"

namespace quendral {
namespace {

// Kernels that only record that they ran: which one, and with how many rows.
std::vector<std::string> ran;
template <const char* kName>
void record_rows(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {
  ran.push_back(kName);
}
template <const char* kName>
void record_split(const uint8_t*, uint8_t*, uint8_t*, int) {
  ran.push_back(kName);
}
template <const char* kName>
void record_merge(const uint8_t*, const uint8_t*, uint8_t*, int) {
  ran.push_back(kName);
}
int fences = 0;
void count_fence() { ++fences; }

constexpr char kFast[] = "fast", kStreamed[] = "streamed";
const Kernels kFastKernels = {record_rows<kFast>,  record_rows<kFast>,  record_rows<kFast>,
                              record_split<kFast>, record_split<kFast>, record_rows<kFast>,
                              record_rows<kFast>,  record_rows<kFast>,  record_merge<kFast>,
                              record_merge<kFast>};
const Kernels kStreamedKernels = {
    record_rows<kStreamed>,  record_rows<kStreamed>,  record_rows<kStreamed>,
    record_split<kStreamed>, record_split<kStreamed>, record_rows<kStreamed>,
    record_rows<kStreamed>,  record_rows<kStreamed>,  record_merge<kStreamed>,
    record_merge<kStreamed>};
const KernelSet kFakes = {"fakes", kFastKernels, &kStreamedKernels, count_fence};

TEST(ChooseRoute, OverlappingBuffersGoToThePortableKernelsUnlessTheWritesTrailTheReads) {
  // 8-bit output is 32 bytes per 40 source bytes: output whose first row begins at or
  // below the source's, in rows that advance no faster and lie at least an output row
  // apart, only ever lands on source bytes already read, and goes to the set's kernels.
  // Anything else that overlaps goes group by group, through the portable kernels. Only a
  // frame whose output does not meet its source streams (in place, streaming loses).
  std::vector<uint8_t> memory(1 << 16);
  uint8_t* base = memory.data() + (1 << 15);
  constexpr bool kPortable = false, kSet = true;
  constexpr bool kApart = true, kMeet = false;  // the whole frame's source and output
  const struct {
    int bytes_per_sample;
    ptrdiff_t dst_from_src;
    int src_stride, dst_stride, part;
    bool set_kernel, apart;
  } cases[] = {
      {2, 0, 80, 64, 0, kPortable, kMeet},    // in place
      {2, 1, 80, 128, 0, kPortable, kMeet},   // one byte apart
      {2, 12 * 80, 80, 128, 0, kSet, kApart},  // destination right after the source's last row
      {2, 12 * 80 - 1, 80, 128, 0, kPortable, kMeet},
      {2, -12 * 128, 80, 128, 0, kSet, kApart},  // destination right before the source
      {2, -12 * 128 + 1, 80, 128, 0, kPortable, kMeet},
      // The first half's source ends where dst begins; the second half's would not.
      {2, 6 * 80, 80, 128, 1, kSet, kMeet},
      {2, -1000, -80, -128, 0, kPortable, kMeet},  // negative strides: spans run downwards
      {2, -12 * 80 - 11 * 128 - 1, -80, -128, 0, kSet, kApart},
      {1, 0, 80, 80, 0, kSet, kMeet},       // in place, equal strides
      {1, 0, 80, 64, 0, kSet, kMeet},       // in place, destination rows of the width
      {1, 0, 80, 64, 2, kSet, kMeet},       // the second half of it
      {1, -5, 80, 64, 0, kSet, kMeet},      // the destination a little below the source
      {1, 0, 64, 64, 0, kSet, kMeet},       // source rows of the width: they overlap, reads only
      {1, 0, 80, -64, 0, kSet, kMeet},      // destination rows running down from the source
      {1, 1, 80, 80, 0, kPortable, kMeet},  // one byte above
      {1, 24, 80, -64, 0, kPortable, kMeet},
      {1, 0, 80, 81, 0, kPortable, kMeet},  // destination rows advancing faster
      {1, 0, 63, 63, 0, kPortable, kMeet},  // source rows closer together than an output row
      {1, 0, -80, -80, 0, kPortable, kMeet},
      {1, 12 * 80, 80, 64, 0, kSet, kApart},  // 8-bit output right after the source
  };
  for (const auto& c : cases) {
    for (const bool large : {false, true}) {
      Geometry g = compute_geometry(64, 8, c.src_stride, c.dst_stride, c.part, c.bytes_per_sample);
      g.streaming = large;  // as a frame far larger than the caches would be
      const Route r = choose_route(kFakes, base, base + c.dst_from_src, g);
      EXPECT_EQ(r.set, c.set_kernel ? &kFakes : &portable_kernels())
          << 8 * c.bytes_per_sample << "-bit, dst at src + " << c.dst_from_src << ", strides "
          << c.src_stride << "/" << c.dst_stride << ", part " << c.part;
      // Frames that stream take the same route, streamed only on the set's kernels and
      // only where the frame's output does not meet its source.
      EXPECT_EQ(r.stores,
                c.set_kernel && c.apart && large ? Stores::kStreaming : Stores::kOrdinary);
    }
  }
}

TEST(StoreChoice, StreamsOnlyDestinationsFarLargerThanTheCachesWhoseRowsDoNotOverlap) {
  const int64_t rows = kStreamingBytes / 8192;  // rows of 8192 bytes right at the limit
  const struct {
    const char* what;
    std::vector<DestinationPlane> planes;
    bool streamed;
  } cases[] = {
      {"exactly the limit", {{rows, 8192, 8192}}, false},
      {"a row more", {{rows + 1, 8192, 8192}}, true},
      {"a row more, rows running down", {{rows + 1, 8192, -8192}}, true},
      {"two planes that together exceed it", {{rows / 2, 8192, 8192}, {rows / 2 + 1, 8192, 8192}},
       true},
      {"two planes that together do not", {{rows / 2, 8192, 8192}, {rows / 2, 8192, 8192}}, false},
      {"three planes, 3840 x 2160 I010", {{2160, 7680, 7680}, {1080, 3840, 3840},
                                          {1080, 3840, 3840}}, true},
      {"rows with gaps, the bytes written at the limit", {{rows, 8192, 8256}}, false},
      {"rows with gaps, a row more", {{rows + 1, 8192, 8232}}, true},
      {"a gap in one plane of three", {{2160, 7680, 7680}, {1080, 3840, 3904},
                                       {1080, 3840, 3840}}, true},
      {"a single row of its own length", {{1, 2 * kStreamingBytes, 0}}, true},
      {"overlapping rows", {{4096, 8192, 4096}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streaming_pays(c.planes.data(), static_cast<int>(c.planes.size()), 0), c.streamed)
        << c.what;
  }
  // What the call reads counts too: a source that takes the total past the limit.
  const DestinationPlane half = {rows / 2, 8192, 8192};
  EXPECT_TRUE(streaming_pays(&half, 1, 8192 * (rows - rows / 2) + 1));
  EXPECT_FALSE(streaming_pays(&half, 1, 8192 * (rows - rows / 2)));
  const DestinationPlane overlapping = {4096, 8192, 4096};
  EXPECT_FALSE(streaming_pays(&overlapping, 1, 2 * kStreamingBytes)) << "overlapping rows";
  // The drop-in judges a frame by all its 1.5 x height rows, whatever part a call takes.
  for (const int part : {0, 1, 6, 7, -1}) {
    EXPECT_TRUE(compute_geometry(3840, 2160, 4800, 7680, part, 2).streaming) << part;
    EXPECT_TRUE(compute_geometry(3840, 2160, 4800, 7720, part, 2).streaming) << part;
    // 1080p: 16-bit words and their source together are past the limit, bytes not.
    EXPECT_TRUE(compute_geometry(1920, 1080, 2400, 3840, part, 2).streaming) << part;
    EXPECT_FALSE(compute_geometry(1920, 1080, 2400, 1920, part, 1).streaming) << part;
  }
}

// What one call of convert_planes ran: the kernels, then whether it fenced.
std::string walk(Stores stores, const KernelSet& set, RowOp op, int samples) {
  ran.clear();
  fences = 0;
  std::vector<uint8_t> src(256), src_v(256), dst(256), dst_v(256);
  const PlaneJob job = {op,         samples,   1, {src.data(), src_v.data()}, {128, 128},
                        {dst.data(), dst_v.data()}, {256, 256}};
  convert_planes(set, stores, &job, 1);
  std::string what;
  for (const std::string& name : ran) what += name + " ";
  return what + (fences > 0 ? "fenced" : "unfenced");
}

TEST(ConvertPlanes, FencesExactlyTheCallsThatStream) {
  for (const RowOp op : {RowOp::k10to16, RowOp::k10to8Split, RowOp::k16msbto10,
                         RowOp::k8to10Merge}) {
    EXPECT_EQ(walk(Stores::kOrdinary, kFakes, op, 64), "fast unfenced");
    EXPECT_EQ(walk(Stores::kStreaming, kFakes, op, 64), "streamed fenced");
    // A partial last group goes through the ordinary kernel on a copy.
    EXPECT_EQ(walk(Stores::kStreaming, kFakes, op, 70), "streamed fast fenced");
  }
  // A set without streaming kernels stores through the caches and has nothing to fence.
  const KernelSet none = {"none", kFastKernels, nullptr, nullptr};
  EXPECT_EQ(walk(Stores::kStreaming, none, RowOp::k10to16, 64), "fast unfenced");
}

// --- Every usable kernel set through the walker --------------------------------------------

void convert_with(const KernelSet& set, qtest::Output out, uint8_t* src, uint8_t* dst, int width,
                  int height, int src_stride, int dst_stride, int part) {
  if (out == qtest::Output::k16) {
    convert10to16(set, src, dst, width, height, src_stride, dst_stride, part);
  } else {
    convert10to8(set, src, dst, width, height, src_stride, dst_stride, part);
  }
}

std::vector<const KernelSet*> usable_sets() {
  const KernelSet* const* sets;
  const int count = usable_kernel_sets(&sets);
  return std::vector<const KernelSet*>(sets, sets + count);
}

TEST(EverySet, StreamsRowsAndTheirPartialGroupsTouchingOnlyTheirBytes) {
  // Rows flush against a PROT_NONE page at one end, every page without a row byte fenced,
  // the gaps poisoned under AddressSanitizer; rows without gaps (one run) and with them, so
  // that the rows begin at assorted offsets from a line. The partial last groups go through
  // the set's ordinary kernel on a copy. A split writes its U and V rows in two buffers.
  for (const KernelSet* set : usable_sets()) {
    for (const RowOp op : qtest::kRowOps) {
      for (const int width : {32, 34, 100, 334, 1022}) {
        for (const int gap : {0, 5, 37}) {
          for (const bool flush_end : {true, false}) {
            const int rows = 7;
            const int64_t src_row = qtest::packed_bytes(width);
            const int64_t dst_row = qtest::output_bytes(op, width) / (qtest::is_split(op) ? 2 : 1);
            const int64_t src_stride = src_row + gap, dst_stride = dst_row + gap;
            qtest::GuardedBuffer src(qtest::row_ranges(0, rows, src_stride, src_row), flush_end);
            qtest::GuardedBuffer dst(qtest::row_ranges(0, rows, dst_stride, dst_row), flush_end);
            qtest::GuardedBuffer dst_v(qtest::row_ranges(0, rows, dst_stride, dst_row), !flush_end);
            std::mt19937 rng(width + gap);
            for (const qtest::GuardedBuffer* b : {&src, &dst, &dst_v}) {
              for (const qtest::GuardedBuffer::Run& run : b->runs()) {
                for (size_t i = 0; i < run.size; ++i) run.begin[i] = static_cast<uint8_t>(rng());
              }
            }
            const std::vector<uint8_t> before = dst.save(), before_v = dst_v.save();
            for (int r = 0; r < rows; ++r) {
              qtest::model_row(op, src.origin() + r * src_stride, width,
                               dst.origin() + r * dst_stride, dst_v.origin() + r * dst_stride);
            }
            const std::vector<uint8_t> expected = dst.save(), expected_v = dst_v.save();
            dst.restore(before);
            dst_v.restore(before_v);
            const bool split = qtest::is_split(op);
            const PlaneJob job = {op,
                                  width,
                                  rows,
                                  {src.origin(), nullptr},
                                  {static_cast<ptrdiff_t>(src_stride), 0},
                                  {dst.origin(), split ? dst_v.origin() : nullptr},
                                  {static_cast<ptrdiff_t>(dst_stride),
                                   split ? static_cast<ptrdiff_t>(dst_stride) : 0}};
            for (const qtest::GuardedBuffer* b : {&src, &dst, &dst_v}) b->poison_untouched();
            convert_planes(*set, Stores::kStreaming, &job, 1);
            for (const qtest::GuardedBuffer* b : {&src, &dst, &dst_v}) b->unpoison();
            const auto where = [&] {
              return std::string(set->name) + " " + qtest::op_name(op) + ", width " +
                     std::to_string(width) + ", gap " + std::to_string(gap) + ", destination " +
                     std::to_string(reinterpret_cast<uintptr_t>(dst.origin()) % 64) +
                     " bytes past a line";
            };
            const uint8_t* wrong = dst.first_difference(expected);
            EXPECT_EQ(wrong, nullptr) << where() << ": byte " << dst.offset_of(wrong);
            wrong = dst_v.first_difference(split ? expected_v : before_v);
            EXPECT_EQ(wrong, nullptr) << where() << ": V byte " << dst_v.offset_of(wrong);
          }
        }
      }
    }
  }
}

TEST(EverySet, ConvertsOverlappingBuffersGroupByGroupInAscendingOrder) {
  // Output landing on source bytes not yet read: the walker takes the portable kernels,
  // whatever the set.
  for (const KernelSet* set : usable_sets()) {
    for (const qtest::Output out : {qtest::Output::k16, qtest::Output::k8}) {
      for (const int width : {64, 70}) {
        for (const int dst_from_src : {1, 8, 41, -3}) {
          const int src_stride = 100, dst_stride = width * qtest::out_bytes_per_sample(out) + 2;
          std::mt19937 rng(width + dst_from_src);
          std::vector<uint8_t> memory(4096);
          qtest::fill_random(memory, rng);
          std::vector<uint8_t> expected = memory;
          uint8_t* src = memory.data() + 1024;
          qtest::model_call(out, expected.data() + 1024, expected.data() + 1024 + dst_from_src,
                            width, 4, src_stride, dst_stride, 0);
          convert_with(*set, out, src, src + dst_from_src, width, 4, src_stride, dst_stride, 0);
          EXPECT_EQ(memory, expected)
              << set->name << ", " << 8 * qtest::out_bytes_per_sample(out) << "-bit, width "
              << width << ", dst at src + " << dst_from_src;
        }
      }
    }
  }
}

// --- Frames beyond 32 bits ----------------------------------------------------------------

// Kernels that record each call and convert only its corners (the first and the last
// group of its first and its last row, through the reference kernel), so that a call
// spanning gigabytes of lazily mapped memory touches a few pages. A partial group, which
// the walker converts through a zero-padded copy of one group, is converted whole.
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
const KernelSet kCorners = {
    "corners", {kCorners16, nullptr, kCorners8, nullptr, nullptr}, nullptr, nullptr};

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

    ASSERT_EQ(recorded_calls.size(), 2u);
    EXPECT_EQ(recorded_calls[0].src, src.origin());
    EXPECT_EQ(recorded_calls[0].dst, dst.origin());
    EXPECT_EQ(recorded_calls[0].width, kWidth - 1);
    EXPECT_EQ(recorded_calls[0].rows, 1);
    // The partial group through the set's own kernel, on a copy of one group.
    EXPECT_EQ(recorded_calls[1].width, 32);
    EXPECT_EQ(recorded_calls[1].rows, 1);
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
    for (const std::vector<int>& parts :
         {std::vector<int>{0}, std::vector<int>{1, 2}, std::vector<int>{3, 4, 5, 6}}) {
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
