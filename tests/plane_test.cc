// The plane walker: which kernel and stores it gives a call (and the header's plane
// functions, whatever the slice count), every set streaming rows and their partial groups
// at any alignment, and where it sends the kernels in frames whose rows or row counts
// exceed 32 bits.
#include "plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "quendralxxx.h"
#include "support/guarded_buffer.h"
#include "support/packed10.h"

namespace quendral {
namespace {

void fast16(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void fast8(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void streaming16(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
void streaming8(const uint8_t*, uint8_t*, int, int, ptrdiff_t, ptrdiff_t) {}
const KernelSet kFakes = {"fakes", fast16, fast8, streaming16, streaming8};

TEST(ChooseRoute, OverlappingBuffersGoToThePortableKernelsUnlessTheWritesTrailTheReads) {
  // 8-bit output is 32 bytes per 40 source bytes: output whose first row begins at or
  // below the source's, in rows that advance no faster and lie at least an output row
  // apart, only ever lands on source bytes already read, and goes to the set's kernels.
  // Anything else that overlaps goes group by group, through the portable kernels.
  std::vector<uint8_t> memory(1 << 16);
  uint8_t* base = memory.data() + (1 << 15);
  constexpr bool kPortable = false, kSet = true;
  const struct {
    int bytes_per_sample;
    ptrdiff_t dst_from_src;
    int src_stride, dst_stride, part;
    bool set_kernel;
  } cases[] = {
      {2, 0, 80, 64, 0, kPortable},    // in place
      {2, 1, 80, 128, 0, kPortable},   // one byte apart
      {2, 12 * 80, 80, 128, 0, kSet},  // destination right after the source's last row
      {2, 12 * 80 - 1, 80, 128, 0, kPortable},
      {2, -12 * 128, 80, 128, 0, kSet},  // destination right before the source
      {2, -12 * 128 + 1, 80, 128, 0, kPortable},
      {2, 6 * 80, 80, 128, 1, kSet},        // the first half's source ends where dst begins
      {2, -1000, -80, -128, 0, kPortable},  // negative strides: spans run downwards
      {2, -12 * 80 - 11 * 128 - 1, -80, -128, 0, kSet},
      {1, 0, 80, 80, 0, kSet},       // in place, equal strides
      {1, 0, 80, 64, 0, kSet},       // in place, destination rows of the width
      {1, 0, 80, 64, 2, kSet},       // the second half of it
      {1, -5, 80, 64, 0, kSet},      // the destination a little below the source
      {1, 0, 64, 64, 0, kSet},       // source rows of the width: they overlap, reads only
      {1, 0, 80, -64, 0, kSet},      // destination rows running down from the first source row
      {1, 1, 80, 80, 0, kPortable},  // one byte above
      {1, 24, 80, -64, 0, kPortable},
      {1, 0, 80, 81, 0, kPortable},  // destination rows advancing faster
      {1, 0, 63, 63, 0, kPortable},  // source rows closer together than an output row
      {1, 0, -80, -80, 0, kPortable},
  };
  for (const auto& c : cases) {
    // Frames that stream take the same route, streamed only on the set's kernels.
    for (const int part : {c.part, c.part == 0 ? int{QUENDRAL_PART_WHOLE_STREAMING} : c.part}) {
      const Geometry g =
          compute_geometry(64, 8, c.src_stride, c.dst_stride, part, c.bytes_per_sample);
      const Route r = choose_route(kFakes, base, base + c.dst_from_src, g);
      const bool sixteen = c.bytes_per_sample == 2;
      const convert_rows_fn set_kernel = sixteen ? fast16 : fast8;
      const convert_rows_fn portable = sixteen ? convert10to16_c : convert10to8_c;
      const bool streamed = c.set_kernel && g.streaming;
      EXPECT_EQ(r.kernel, streamed       ? (sixteen ? streaming16 : streaming8)
                          : c.set_kernel ? set_kernel
                                         : portable)
          << 8 * c.bytes_per_sample << "-bit, dst at src + " << c.dst_from_src << ", strides "
          << c.src_stride << "/" << c.dst_stride << ", part " << part;
      EXPECT_EQ(r.tail_kernel, c.set_kernel ? set_kernel : portable) << "partial groups";
      EXPECT_EQ(r.streaming, streamed);
    }
  }
}

// Only addresses are compared: two far apart, never dereferenced.
const uint8_t* const kSomeSource = reinterpret_cast<const uint8_t*>(uintptr_t{0x10000000});
const uint8_t* const kSomeDestination = reinterpret_cast<const uint8_t*>(uintptr_t{0x80000000});

bool streams(const Geometry& g) {
  return choose_route(kFakes, kSomeSource, kSomeDestination, g).streaming;
}

TEST(ChooseRoute, StreamsOnlyFramesFarLargerThanTheCachesOrWhenAsked) {
  // A frame of height h has 1.5 h rows (truncated); any part of it is judged by the whole
  // frame, whichever way its rows run.
  const int32_t uhd_stride = 7680;  // a 3840-wide 16-bit row
  const int32_t uhd_small_height = static_cast<int32_t>(kStreamingFrameBytes / uhd_stride) / 3 * 2;
  const int32_t limit_stride = 8192;  // a 4096-wide 16-bit row
  const int32_t limit_rows = static_cast<int32_t>(kStreamingFrameBytes / limit_stride);
  ASSERT_EQ(limit_rows, 1024);
  ASSERT_EQ(kStreamingFrameBytes, int64_t{8} << 20);
  const struct {
    int32_t width, stride, height;
    bool streamed;
  } cases[] = {
      {3840, uhd_stride, uhd_small_height, false},
      {3840, uhd_stride, uhd_small_height + 4, true},
      // Right on the limit: 683 rows of luma and 341 of chroma, exactly kStreamingFrameBytes.
      {4096, limit_stride, 683, false},
      // One more row pair, 1026 rows.
      {4096, limit_stride, 684, true},
  };
  for (const auto& c : cases) {
    const int32_t src_stride = c.width / 4 * 5;
    for (const int32_t stride : {c.stride, -c.stride}) {
      for (const int part : {0, 3, 6, 7, -1}) {
        const Geometry g = compute_geometry(c.width, c.height, src_stride, stride, part, 2);
        EXPECT_EQ(streams(g), c.streamed) << c.width << "x" << c.height << ", " << g.frame_rows
                                          << " rows of " << stride << " bytes, part " << part;
      }
      const Geometry asked =
          compute_geometry(c.width, c.height, src_stride, stride, QUENDRAL_PART_WHOLE_STREAMING, 2);
      EXPECT_TRUE(streams(asked)) << c.width << "x" << c.height << " asked for";
    }
  }
  // A single row, and a set that has no streaming stores.
  EXPECT_TRUE(streams(compute_geometry(32, 1, 40, 64, QUENDRAL_PART_WHOLE_STREAMING, 2)));
  const KernelSet no_streaming = {"no streaming", fast16, fast8, nullptr, nullptr};
  const Geometry large = compute_geometry(3840, 2160, 4800, 7680, 0, 2);
  const Route r = choose_route(no_streaming, kSomeSource, kSomeDestination, large);
  EXPECT_FALSE(r.streaming);
  EXPECT_EQ(r.kernel, fast16);
}

TEST(ChooseRoute, TheWholeStreamingPartConvertsTheWholeFrame) {
  const Geometry whole = compute_geometry(70, 7, 96, 150, QUENDRAL_PART_WHOLE, 2);
  const Geometry asked = compute_geometry(70, 7, 96, 150, QUENDRAL_PART_WHOLE_STREAMING, 2);
  EXPECT_EQ(asked.slice_rows, whole.slice_rows);
  EXPECT_EQ(asked.src_offset, 0);
  EXPECT_EQ(asked.dst_offset, 0);
  EXPECT_FALSE(whole.streaming);
  EXPECT_TRUE(asked.streaming);
}

// --- The store choice of the header's plane functions, for any slice count ----------------

// Stands in for an exported function: records each call the plane functions make.
struct ExportedCall {
  int width, height, src_stride, dst_stride, part;
};
std::vector<ExportedCall> exported_calls;
void record_exported_call(unsigned char*, unsigned char*, int width, int height, int src_stride,
                          int dst_stride, int part) {
  exported_calls.push_back({width, height, src_stride, dst_stride, part});
}

// Planes far apart, never dereferenced.
unsigned char* fake_plane(uintptr_t at) { return reinterpret_cast<unsigned char*>(at); }

// For every call that a frame in `slices` slices makes (its luma and chroma planes), whether
// the library streams it: "all", "none" or "mixed".
std::string store_choice(int width, int height, int bytes_per_sample, int slices) {
  exported_calls.clear();
  const int src_stride = width / 4 * 5, dst_stride = 2 * ((width + 1) / 2) * bytes_per_sample;
  for (int slice = 0; slice < slices; ++slice) {
    EXPECT_TRUE(quendralxxx_detail_frame(
        record_exported_call, bytes_per_sample == 2, fake_plane(0x10000000), src_stride,
        fake_plane(0x20000000), src_stride, fake_plane(0x40000000), dst_stride,
        fake_plane(0x60000000), dst_stride, width, height, slice, slices));
  }
  int streamed = 0;
  for (const ExportedCall& c : exported_calls) {
    streamed += streams(
        compute_geometry(c.width, c.height, c.src_stride, c.dst_stride, c.part, bytes_per_sample));
  }
  if (streamed == 0) return "none";
  return streamed == static_cast<int>(exported_calls.size()) ? "all" : "mixed";
}

TEST(PlaneFunctions, StoreEverySliceOfAFrameAlikeWhateverTheSliceCount) {
  // 3840x2160 is 24.9 MB of P010 and 12.4 MB of NV12, in 3 slices 8.3 MB and 4.1 MB each:
  // every call of every slice count streams. 1920x1080 (6.2 and 3.1 MB) never does.
  for (int slices = 1; slices <= 16; ++slices) {
    EXPECT_EQ(store_choice(3840, 2160, 2, slices), "all") << "P010, " << slices << " slices";
    EXPECT_EQ(store_choice(3840, 2160, 1, slices), "all") << "NV12, " << slices << " slices";
    EXPECT_EQ(store_choice(1920, 1080, 2, slices), "none") << "P010, " << slices << " slices";
    EXPECT_EQ(store_choice(1920, 1080, 1, slices), "none") << "NV12, " << slices << " slices";
  }
}

TEST(PlaneFunctions, JudgeAFrameByBothPlanesAndRowsByTheirOwn) {
  // 4096 bytes a row: 2048 rows are exactly QUENDRAL_STREAMING_BYTES. A frame of 1366 luma
  // and 683 chroma rows is 2049 rows, a row more; of 1364 and 682 rows, 2046.
  EXPECT_EQ(store_choice(2048, 1366, 2, 3), "all");
  EXPECT_EQ(store_choice(2048, 1364, 2, 3), "none");
  for (const int rows : {2048, 2049}) {
    exported_calls.clear();
    EXPECT_TRUE(quendralxxx_detail_rows(record_exported_call, false, fake_plane(0x10000000), 5120,
                                        fake_plane(0x40000000), -4096, 4096, rows));
    ASSERT_FALSE(exported_calls.empty());
    for (const ExportedCall& c : exported_calls) {
      EXPECT_EQ(c.part, rows > 2048 ? int{QUENDRAL_PART_WHOLE_STREAMING} : int{QUENDRAL_PART_WHOLE})
          << rows << " rows, a call of height " << c.height;
    }
  }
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
  // the set's kernel on a copy, with ordinary stores.
  for (const KernelSet* set : usable_sets()) {
    for (const qtest::Output out : {qtest::Output::k16, qtest::Output::k8}) {
      const int bps = qtest::out_bytes_per_sample(out);
      for (const int width : {32, 33, 100, 333, 1023}) {
        for (const int gap : {0, 5, 37}) {
          for (const bool flush_end : {true, false}) {
            const int height = 5;
            const qtest::SliceRows rows = qtest::slice_rows(height, 0);
            const int64_t src_row = qtest::packed_bytes(width), dst_row = int64_t{width} * bps;
            const int src_stride = static_cast<int>(src_row + gap),
                      dst_stride = static_cast<int>(dst_row + gap);
            qtest::GuardedBuffer src(qtest::row_ranges(0, rows.count, src_stride, src_row),
                                     flush_end);
            qtest::GuardedBuffer dst(qtest::row_ranges(0, rows.count, dst_stride, dst_row),
                                     flush_end);
            std::mt19937 rng(width + gap);
            for (const qtest::GuardedBuffer* b : {&src, &dst}) {
              for (const qtest::GuardedBuffer::Run& run : b->runs()) {
                for (size_t i = 0; i < run.size; ++i) run.begin[i] = static_cast<uint8_t>(rng());
              }
            }
            const std::vector<uint8_t> before = dst.save();
            qtest::model_call(out, src.origin(), dst.origin(), width, height, src_stride,
                              dst_stride, 0);
            const std::vector<uint8_t> expected = dst.save();
            dst.restore(before);
            src.poison_untouched();
            dst.poison_untouched();
            convert_with(*set, out, src.origin(), dst.origin(), width, height, src_stride,
                         dst_stride, QUENDRAL_PART_WHOLE_STREAMING);
            src.unpoison();
            dst.unpoison();
            const uint8_t* wrong = dst.first_difference(expected);
            EXPECT_EQ(wrong, nullptr)
                << set->name << ", " << 8 * bps << "-bit, width " << width << ", gap " << gap
                << ", destination " << reinterpret_cast<uintptr_t>(dst.origin()) % 64
                << " bytes past a line: byte " << dst.offset_of(wrong);
          }
        }
      }
    }
  }
}

TEST(EverySet, ConvertsOverlappingBuffersGroupByGroupInAscendingOrder) {
  // Output landing on source bytes not yet read: the walker takes the portable kernels,
  // whatever the set, streamed frame or not.
  for (const KernelSet* set : usable_sets()) {
    for (const qtest::Output out : {qtest::Output::k16, qtest::Output::k8}) {
      for (const int width : {64, 70}) {
        for (const int dst_from_src : {1, 8, 41, -3}) {
          for (const int part : {0, int{QUENDRAL_PART_WHOLE_STREAMING}}) {
            const int src_stride = 100, dst_stride = width * qtest::out_bytes_per_sample(out) + 2;
            std::mt19937 rng(width + dst_from_src);
            std::vector<uint8_t> memory(4096);
            qtest::fill_random(memory, rng);
            std::vector<uint8_t> expected = memory;
            uint8_t* src = memory.data() + 1024;
            qtest::model_call(out, expected.data() + 1024, expected.data() + 1024 + dst_from_src,
                              width, 4, src_stride, dst_stride, 0);
            convert_with(*set, out, src, src + dst_from_src, width, 4, src_stride, dst_stride,
                         part);
            EXPECT_EQ(memory, expected)
                << set->name << ", " << 8 * qtest::out_bytes_per_sample(out) << "-bit, width "
                << width << ", dst at src + " << dst_from_src << ", part " << part;
          }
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
const KernelSet kCorners = {"corners", kCorners16, kCorners8, nullptr, nullptr};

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
