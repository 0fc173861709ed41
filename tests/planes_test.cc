// The plane functions of the header: any row count between any two planes, and 4:2:0
// frames whose luma and chroma planes lie anywhere, whole or in slices, checked byte for
// byte (margins and gaps included) against the model.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quendralxxx.h"
#include "support/frame.h"
#include "support/packed10.h"
#include "support/stderr_capture.h"

namespace {

using qtest::Output;

// `rows` rows of `width` samples, each converted on its own by the model.
void model_rows(Output out, const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride,
                int width, int64_t first, int64_t end) {
  for (int64_t r = first; r < end; ++r) {
    qtest::model_call(out, src + r * src_stride, dst + r * dst_stride, width, 1, 0, 0, 0);
  }
}

bool library_rows(Output out, const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride,
                  int width, int rows) {
  return out == Output::k16 ? quendralxxx_rows(src, src_stride, dst, dst_stride, width, rows)
                            : quendralxxx7402_rows(src, src_stride, dst, dst_stride, width, rows);
}

struct RowsLayout {
  int width, src_stride, dst_stride;  // dst_stride per output byte of a sample, as 16-bit
};

TEST(Rows, EveryRowCountMatchesTheModel) {
  // 3k, 3k + 1 and 3k + 2 rows: the last is the count that no height of the exported
  // functions gives.
  const RowsLayout layouts[] = {
      {64, 80, 128}, {70, 95, 150}, {33, -50, -70}, {31, 40, -62}, {1, 2, 2}, {96, 0, 192},
  };
  for (const Output out : {Output::k16, Output::k8}) {
    for (const RowsLayout& l : layouts) {
      const int dst_stride = out == Output::k16 ? l.dst_stride : l.dst_stride / 2;
      const int64_t dst_row = int64_t{l.width} * qtest::out_bytes_per_sample(out);
      for (int rows = 0; rows <= 13; ++rows) {
        std::mt19937 rng(rows * 31 + l.width);
        qtest::Plane src =
            qtest::make_plane(rows > 0 ? rows : 1, l.src_stride, qtest::packed_bytes(l.width), rng);
        qtest::Plane dst = qtest::make_plane(rows > 0 ? rows : 1, dst_stride, dst_row, rng);
        qtest::Plane expected = dst;
        model_rows(out, src.row0(), l.src_stride, expected.row0(), dst_stride, l.width, 0, rows);
        EXPECT_TRUE(
            library_rows(out, src.row0(), l.src_stride, dst.row0(), dst_stride, l.width, rows));
        EXPECT_EQ(dst.bytes, expected.bytes)
            << (out == Output::k16 ? "16-bit " : "8-bit ") << rows << " rows of " << l.width
            << ", strides " << l.src_stride << "/" << dst_stride;
      }
    }
  }
}

// --- Frames ------------------------------------------------------------------------------

// One plane of a frame in a buffer of its own or inside another: where its row 0 is, its
// stride and its rows.
struct PlaneAt {
  size_t offset;  // of row 0 in the buffer
  int stride;
};

// Where the planes of a frame lie, for a given size and output format.
struct FrameLayout {
  const char* name;
  // Source luma and chroma, destination luma and chroma; a separate buffer for chroma when
  // `separate_chroma`.
  PlaneAt (*place)(int plane, int width, int height, Output out, bool destination);
  bool separate_chroma;
};

int64_t chroma_rows(int height) { return (int64_t{height} + 1) / 2; }
int chroma_width(int width) { return (width + 1) / 2 * 2; }
int64_t row_bytes(int samples, Output out, bool destination) {
  return destination ? int64_t{samples} * qtest::out_bytes_per_sample(out)
                     : qtest::packed_bytes(samples);
}

// GStreamer's packed layout (rows of 5 ceil(w / 4) bytes, the luma plane padded to an even
// number of rows, the chroma plane after it), into P010 / NV12 rows padded to 4 bytes.
PlaneAt gstreamer_like(int plane, int width, int height, Output out, bool destination) {
  const int64_t stride =
      destination ? (row_bytes(chroma_width(width), out, true) + 3) / 4 * 4 : (width + 3) / 4 * 5;
  const int64_t luma_rows = (height + 1) / 2 * 2;
  return {static_cast<size_t>(plane == 0 ? 0 : stride * luma_rows), static_cast<int>(stride)};
}

// Each plane in its own buffer, the strides odd and different in source and destination.
PlaneAt separate_padded(int plane, int width, int, Output out, bool destination) {
  const int samples = plane == 0 ? width : chroma_width(width);
  return {7,
          static_cast<int>(row_bytes(samples, out, destination) + (destination ? 13 : 3 + plane))};
}

// Rows running downwards from the plane pointer, the chroma plane below the luma plane.
PlaneAt bottom_up(int plane, int width, int height, Output out, bool destination) {
  const int64_t stride = row_bytes(chroma_width(width), out, destination) + 5;
  const int64_t rows = height + chroma_rows(height);
  // Row 0 of luma is the top row of the buffer's last `height` rows; chroma is below it.
  const int64_t luma0 = (rows - 1) * stride;
  return {static_cast<size_t>(plane == 0 ? luma0 : luma0 - height * stride),
          -static_cast<int>(stride)};
}

const FrameLayout kFrameLayouts[] = {
    {"one buffer as GStreamer lays it out", gstreamer_like, false},
    {"separate padded planes", separate_padded, true},
    {"negative strides", bottom_up, false},
};

// A frame's source and destination buffers (one or two each) filled at random.
struct FrameBuffers {
  FrameBuffers(const FrameLayout& layout, int width, int height, Output out, uint32_t seed)
      : out(out), width(width), height(height), separate_chroma(layout.separate_chroma) {
    std::mt19937 rng(seed);
    for (const bool destination : {false, true}) {
      for (int plane = 0; plane < 2; ++plane) {
        at[destination][plane] = layout.place(plane, width, height, out, destination);
      }
      const auto extent = [&](int plane) {
        const PlaneAt p = at[destination][plane];
        const int64_t rows = plane == 0 ? height : chroma_rows(height);
        const int64_t last = static_cast<int64_t>(p.offset) + (rows - 1) * p.stride;
        const int64_t samples = plane == 0 ? width : chroma_width(width);
        return static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(p.offset), last) +
                                   row_bytes(samples, out, destination) + 9);
      };
      const int chroma = layout.separate_chroma ? 1 : 0;
      bytes[destination][0].resize(layout.separate_chroma ? extent(0)
                                                          : std::max(extent(0), extent(1)));
      if (layout.separate_chroma) bytes[destination][1].resize(extent(1));
      for (int b = 0; b <= chroma; ++b) qtest::fill_random(bytes[destination][b], rng);
    }
  }
  uint8_t* plane(bool destination, int p) {
    return bytes[destination][separate_chroma ? p : 0].data() + at[destination][p].offset;
  }
  int stride(bool destination, int p) const { return at[destination][p].stride; }

  bool convert(int slice, int slices) {
    auto* fn = out == Output::k16 ? quendralxxx_frame : quendralxxx7402_frame;
    return fn(plane(false, 0), stride(false, 0), plane(false, 1), stride(false, 1), plane(true, 0),
              stride(true, 0), plane(true, 1), stride(true, 1), width, height, slice, slices);
  }
  // Slice k of n as the header describes it: luma rows floor(k h / n) to floor((k + 1) h /
  // n) - 1, chroma rows likewise.
  void model(int slice = 0, int slices = 1) {
    const int64_t luma = height, chroma = chroma_rows(height);
    model_rows(out, plane(false, 0), stride(false, 0), plane(true, 0), stride(true, 0), width,
               slice * luma / slices, (slice + 1) * luma / slices);
    model_rows(out, plane(false, 1), stride(false, 1), plane(true, 1), stride(true, 1),
               chroma_width(width), slice * chroma / slices, (slice + 1) * chroma / slices);
  }
  bool same_bytes(const FrameBuffers& other) const {
    for (int d = 0; d < 2; ++d) {
      for (int b = 0; b < 2; ++b) {
        if (bytes[d][b] != other.bytes[d][b]) return false;
      }
    }
    return true;
  }

  Output out;
  int width, height;
  bool separate_chroma;
  PlaneAt at[2][2];
  std::vector<uint8_t> bytes[2][2];
};

struct FrameSize {
  int width, height;
};
const FrameSize kFrameSizes[] = {{1, 1}, {2, 2}, {31, 7}, {33, 5}, {64, 4}, {853, 9}, {70, 12}};

TEST(Frame, EveryLayoutSizeAndSliceCountMatchesTheModel) {
  for (const Output out : {Output::k16, Output::k8}) {
    for (const FrameLayout& layout : kFrameLayouts) {
      for (const FrameSize& size : kFrameSizes) {
        FrameBuffers expected(layout, size.width, size.height, out, size.width + size.height);
        expected.model();
        for (int slices = 1; slices <= 5; ++slices) {
          const auto where = [&](int slice) {
            return std::string(layout.name) + ", " + (out == Output::k16 ? "16-bit " : "8-bit ") +
                   std::to_string(size.width) + "x" + std::to_string(size.height) + ", slice " +
                   std::to_string(slice) + " of " + std::to_string(slices);
          };
          // Each slice alone converts exactly its rows; all of them, in descending order
          // (none depends on another having run), the whole frame.
          FrameBuffers all(layout, size.width, size.height, out, size.width + size.height);
          for (int slice = slices - 1; slice >= 0; --slice) {
            FrameBuffers one(layout, size.width, size.height, out, size.width + size.height);
            FrameBuffers one_expected = one;
            one_expected.model(slice, slices);
            EXPECT_TRUE(one.convert(slice, slices));
            EXPECT_TRUE(one.same_bytes(one_expected)) << where(slice);
            EXPECT_TRUE(all.convert(slice, slices));
          }
          EXPECT_TRUE(all.same_bytes(expected)) << where(-1);
        }
      }
    }
  }
}

TEST(Frame, SlicesOnThreadsGiveTheWholeFrame) {
  for (const Output out : {Output::k16, Output::k8}) {
    for (const int slices : {2, 3, 4}) {
      FrameBuffers expected(kFrameLayouts[0], 853, 481, out, 5);
      expected.model();
      FrameBuffers got(kFrameLayouts[0], 853, 481, out, 5);
      std::vector<std::thread> threads;
      for (int slice = 0; slice < slices; ++slice) {
        threads.emplace_back([&got, slice, slices] { EXPECT_TRUE(got.convert(slice, slices)); });
      }
      for (std::thread& t : threads) t.join();
      EXPECT_EQ(got.bytes[1][0], expected.bytes[1][0]) << slices << " threads";
    }
  }
}

TEST(Frame, EightBitInPlaceGivesTheSeparateBufferResult) {
  // Each plane converted onto itself, rows as long as their packed source or as the output.
  for (const bool tight_output : {false, true}) {
    const int width = 70, height = 9;
    const int src_stride = static_cast<int>(qtest::packed_bytes(chroma_width(width))) + 4;
    const int dst_stride = tight_output ? chroma_width(width) : src_stride;
    std::mt19937 rng(3);
    std::vector<uint8_t> memory(static_cast<size_t>(src_stride) * (height + 5));
    qtest::fill_random(memory, rng);
    uint8_t* luma = memory.data();
    uint8_t* chroma = memory.data() + src_stride * height;
    std::vector<uint8_t> expected = memory;
    model_rows(Output::k8, luma, src_stride, expected.data(), dst_stride, width, 0, height);
    model_rows(Output::k8, chroma, src_stride, expected.data() + src_stride * height, dst_stride,
               chroma_width(width), 0, chroma_rows(height));
    // The model read `memory` and wrote `expected`; in place, rows must read before they
    // are overwritten, which the comparison below shows.
    EXPECT_TRUE(quendralxxx7402_frame(luma, src_stride, chroma, src_stride, luma, dst_stride,
                                      chroma, dst_stride, width, height));
    EXPECT_EQ(memory, expected) << (tight_output ? "tight output rows" : "equal strides");
  }
}

// --- What converts nothing -----------------------------------------------------------------

TEST(Refused, ArgumentsThatDescribeNoConversionTouchNothing) {
  std::vector<uint8_t> src(4096, 0x5A), dst(4096, 0xA5);
  const struct {
    const char* what;
    int width, height, slice, slices;
  } frames[] = {
      {"width 0", 0, 4, 0, 1},         {"negative width", -2, 4, 0, 1},
      {"height 0", 8, 0, 0, 1},        {"negative height", 8, -1, 0, 1},
      {"no slices", 8, 4, 0, 0},       {"slice past the last", 8, 4, 2, 2},
      {"negative slice", 8, 4, -1, 2}, {"chroma row too long", INT_MAX, 1, 0, 1},
  };
  qtest::StderrCapture err;
  for (const auto& f : frames) {
    EXPECT_FALSE(quendralxxx_frame(src.data(), 64, src.data() + 2048, 64, dst.data(), 64,
                                   dst.data() + 2048, 64, f.width, f.height, f.slice, f.slices))
        << f.what;
    EXPECT_FALSE(quendralxxx7402_frame(src.data(), 64, src.data() + 2048, 64, dst.data(), 64,
                                       dst.data() + 2048, 64, f.width, f.height, f.slice, f.slices))
        << f.what;
  }
  for (const Output out : {Output::k16, Output::k8}) {
    EXPECT_FALSE(library_rows(out, src.data(), 64, dst.data(), 64, 0, 3));
    EXPECT_FALSE(library_rows(out, src.data(), 64, dst.data(), 64, 8, -1));
  }
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(src, std::vector<uint8_t>(4096, 0x5A));
  EXPECT_EQ(dst, std::vector<uint8_t>(4096, 0xA5));
}

TEST(Refused, SixteenBitRowOntoItsOwnFirstByte) {
  // Row r of source and destination start at the same byte when dst - src = r x
  // (src_stride - dst_stride): r = 0 is one buffer for both; r = 2 here, within 3 rows but
  // not within 2.
  std::vector<uint8_t> memory(4096, 0x3C);
  uint8_t* src = memory.data() + 1024;
  const struct {
    uint8_t* dst;
    int src_stride, dst_stride, rows;
    bool converts;
  } cases[] = {
      {src, 200, 300, 3, false},
      {src + 2 * 200 - 2 * 300, 200, 300, 3, false},
      {src + 2 * 200 - 2 * 300, 200, 300, 2, true},
      {src + 7, 200, 300, 3, true},  // 7 is no multiple of the step
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> before = memory;
    qtest::StderrCapture err;
    EXPECT_EQ(quendralxxx_rows(src, c.src_stride, c.dst, c.dst_stride, 64, c.rows), c.converts);
    EXPECT_EQ(err.text(), "");
    if (!c.converts) EXPECT_EQ(memory, before);
  }
  EXPECT_FALSE(quendralxxx_frame(src, 200, src + 2048, 200, src + 600, 200, src + 2048, 200, 64, 4))
      << "chroma plane onto itself";
}

}  // namespace
