// libquendral's C API through the shared library, as a caller sees it: every pair against
// a model written here from the rules of quendral.h, at random sizes, with strides of both
// signs and gaps, each plane in a buffer of its own between guard pages; slices run at
// once from threads; every refusal, which must write no byte; quendral_image_fill's two
// layouts. The suite runs once with each kernel set (QUENDRAL_CPU).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "quendral.h"
#include "support/at_once.h"
#include "support/guarded_buffer.h"
#include "support/kernel_set.h"
#include "support/packed10.h"
#include "support/stderr_capture.h"
#include "version.h"  // the one place the version is written

namespace {

const testing::Environment* const kSkipUnusableSet =
    testing::AddGlobalTestEnvironment(new qtest::SkipUnlessRequestedSetRuns);

// --- The model: what each format holds, from the header's rules ---------------------------

enum class Sample {
  kPacked,   // ten bits, four samples in five bytes, least significant bit first
  kTimes64,  // little-endian words of sample << 6
  kAsIs,     // little-endian words of the sample
  kShifted,  // bytes of sample >> 2
};

struct Format {
  quendral_format id;
  const char* name;
  Sample sample;
  bool planar;       // U and V in planes of their own, else interleaved in one
  bool full_height;  // 4:2:2: as many chroma rows as luma rows
};

const Format kFormats[] = {
    {QUENDRAL_NV12_10LE40, "NV12_10LE40", Sample::kPacked, false, false},
    {QUENDRAL_NV16_10LE40, "NV16_10LE40", Sample::kPacked, false, true},
    {QUENDRAL_P010, "P010", Sample::kTimes64, false, false},
    {QUENDRAL_P210, "P210", Sample::kTimes64, false, true},
    {QUENDRAL_I010, "I010", Sample::kAsIs, true, false},
    {QUENDRAL_I210, "I210", Sample::kAsIs, true, true},
    {QUENDRAL_NV12, "NV12", Sample::kShifted, false, false},
    {QUENDRAL_NV16, "NV16", Sample::kShifted, false, true},
    {QUENDRAL_I420, "I420", Sample::kShifted, true, false},
    {QUENDRAL_I422, "I422", Sample::kShifted, true, true},
};

const Format& format_of(quendral_format id) {
  for (const Format& f : kFormats) {
    if (f.id == id) return f;
  }
  ADD_FAILURE() << "no format " << id;
  return kFormats[0];
}

struct Pair {
  quendral_format from, to;
};

// The pairs quendral_convert converts; every other pair is refused.
const Pair kPairs[] = {
    {QUENDRAL_NV12_10LE40, QUENDRAL_P010}, {QUENDRAL_NV12_10LE40, QUENDRAL_I010},
    {QUENDRAL_NV12_10LE40, QUENDRAL_NV12}, {QUENDRAL_NV12_10LE40, QUENDRAL_I420},
    {QUENDRAL_NV16_10LE40, QUENDRAL_P210}, {QUENDRAL_NV16_10LE40, QUENDRAL_I210},
    {QUENDRAL_NV16_10LE40, QUENDRAL_NV16}, {QUENDRAL_NV16_10LE40, QUENDRAL_I422},
};

std::string pair_name(const Pair& pair) {
  return std::string(format_of(pair.from).name) + "_to_" + format_of(pair.to).name;
}

int planes_of(const Format& f) { return f.planar ? 3 : 2; }

struct PlaneSize {
  int64_t rows, samples, bytes;
};

// Luma: `height` rows of `width` samples. Chroma: ceil(height / 2) rows (4:2:0) or
// `height` (4:2:2) of ceil(width / 2) samples of U and as many of V, interleaved in one
// plane or in two.
PlaneSize plane_size(const Format& f, int width, int height, int plane) {
  int64_t rows = height, samples = width;
  if (plane > 0) {
    rows = f.full_height ? rows : (rows + 1) / 2;
    samples = (samples + 1) / 2 * (f.planar ? 1 : 2);
  }
  int64_t bytes = samples;  // sample >> 2
  if (f.sample == Sample::kPacked) {
    bytes = (10 * samples + 7) / 8;
  } else if (f.sample != Sample::kShifted) {
    bytes = 2 * samples;
  }
  return {rows, samples, bytes};
}

PlaneSize plane_size(const quendral_image& image, int plane) {
  return plane_size(format_of(image.format), image.width, image.height, plane);
}

// Rows floor(k n / slices) to floor((k + 1) n / slices) - 1 of n rows.
struct Rows {
  int64_t first, count;
};
Rows slice_rows(int64_t rows, int slice, int slices) {
  const int64_t first = slice * rows / slices;
  return {first, (slice + 1) * rows / slices - first};
}

void put_sample(const Format& f, uint8_t* row, int64_t k, unsigned sample) {
  switch (f.sample) {
    case Sample::kTimes64:
    case Sample::kAsIs: {
      const unsigned word = f.sample == Sample::kTimes64 ? sample * 64 : sample;
      row[2 * k] = static_cast<uint8_t>(word % 256);
      row[2 * k + 1] = static_cast<uint8_t>(word / 256);
      break;
    }
    case Sample::kShifted:
      row[k] = static_cast<uint8_t>(sample / 4);
      break;
    case Sample::kPacked:
      ADD_FAILURE() << "packed output";
      break;
  }
}

uint8_t* row_of(const quendral_image& image, int plane, int64_t row) {
  return image.data[plane] + row * image.stride[plane];
}

// Slice `slice` of `slices` of `src` into `dst`, sample by sample.
void model_convert(const quendral_image& src, const quendral_image& dst, int slice, int slices) {
  const Format& to = format_of(dst.format);
  for (int plane = 0; plane < 2; ++plane) {
    const PlaneSize size = plane_size(src, plane);
    const Rows rows = slice_rows(size.rows, slice, slices);
    for (int64_t r = rows.first; r < rows.first + rows.count; ++r) {
      for (int64_t k = 0; k < size.samples; ++k) {
        const unsigned sample = qtest::read_sample(row_of(src, plane, r), k);
        if (plane == 1 && to.planar) {
          put_sample(to, row_of(dst, 1 + k % 2, r), k / 2, sample);  // U, V, U, V, ...
        } else {
          put_sample(to, row_of(dst, plane, r), k, sample);
        }
      }
    }
  }
}

// --- Images whose planes lie between guard pages -------------------------------------------

struct Layout {
  quendral_format format;
  int width, height;
  ptrdiff_t stride[3];
  bool flush_high[3];  // which side of its bytes meets a guard page
};

std::ostream& operator<<(std::ostream& os, const Layout& l) {
  const Format& f = format_of(l.format);
  os << f.name << " " << l.width << "x" << l.height << " strides";
  for (int p = 0; p < planes_of(f); ++p) {
    os << (p == 0 ? " " : "/") << l.stride[p] << (l.flush_high[p] ? "^" : "_");
  }
  return os;
}

// Each plane in a GuardedBuffer of its own, holding its rows of slice `slice` of `slices`
// (every row by default): only those rows' pages are accessible, and under
// AddressSanitizer the rest of those pages can be poisoned.
class GuardedImage {
 public:
  explicit GuardedImage(const Layout& layout, int slice = 0, int slices = 1) {
    image_ = {};
    image_.format = layout.format;
    image_.width = layout.width;
    image_.height = layout.height;
    planes_ = planes_of(format_of(layout.format));
    for (int p = 0; p < planes_; ++p) {
      const PlaneSize size = plane_size(image_, p);
      const Rows rows = slice_rows(size.rows, slice, slices);
      buffers_[p].reset(new qtest::GuardedBuffer(
          qtest::row_ranges(rows.first, rows.count, layout.stride[p], size.bytes),
          layout.flush_high[p]));
      image_.data[p] = buffers_[p]->origin();
      image_.stride[p] = layout.stride[p];
    }
  }

  const quendral_image& image() const { return image_; }
  int planes() const { return planes_; }
  const qtest::GuardedBuffer& buffer(int p) const { return *buffers_[p]; }

  void randomize(std::mt19937& rng) {
    for (int p = 0; p < planes_; ++p) {
      std::vector<uint8_t> bytes = buffers_[p]->save();
      qtest::fill_random(bytes, rng);
      buffers_[p]->restore(bytes);
    }
  }
  std::vector<std::vector<uint8_t>> save() const {
    std::vector<std::vector<uint8_t>> saved;
    for (int p = 0; p < planes_; ++p) saved.push_back(buffers_[p]->save());
    return saved;
  }
  void restore(const std::vector<std::vector<uint8_t>>& saved) {
    for (int p = 0; p < planes_; ++p) buffers_[p]->restore(saved[p]);
  }
  void poison() const {
    for (int p = 0; p < planes_; ++p) buffers_[p]->poison_untouched();
  }
  void unpoison() const {
    for (int p = 0; p < planes_; ++p) buffers_[p]->unpoison();
  }

 private:
  quendral_image image_;
  int planes_;
  std::unique_ptr<qtest::GuardedBuffer> buffers_[3];
};

// Empty when every accessible byte of `got` is what `want` holds; else where the first
// that differs is: in which row, or outside every row (a gap, or the slack around them).
std::string difference(const GuardedImage& got, const std::vector<std::vector<uint8_t>>& want) {
  for (int p = 0; p < got.planes(); ++p) {
    const qtest::GuardedBuffer& buffer = got.buffer(p);
    const uint8_t* at = buffer.first_difference(want[p]);
    if (at == nullptr) continue;
    const int64_t offset = buffer.offset_of(at);
    const PlaneSize size = plane_size(got.image(), p);
    const ptrdiff_t stride = got.image().stride[p];
    std::ostringstream where;
    where << "plane " << p << " byte " << offset << " from its first row's start: ";
    int64_t row = -1;
    for (int64_t r = 0; r < size.rows && row < 0; ++r) {
      if (offset >= r * stride && offset < r * stride + size.bytes) row = r;
    }
    if (row >= 0) {
      where << "row " << row << " byte " << offset - row * stride;
    } else {
      where << "outside the rows";
    }
    where << " is " << int{*at} << ", not " << int{buffer.saved_byte(want[p], at)} << " ("
          << buffer.count_differences(want[p]) << " bytes differ)";
    return where.str();
  }
  return "";
}

std::string difference(const GuardedImage& got, const GuardedImage& want) {
  return difference(got, want.save());
}

// A stride for rows of `bytes`: tight or with a gap, upwards or downwards.
ptrdiff_t random_stride(int64_t bytes, std::mt19937& rng) {
  const int64_t gap = rng() % 2 == 0 ? 0 : 1 + rng() % 67;
  return static_cast<ptrdiff_t>(rng() % 2 == 0 ? bytes + gap : -(bytes + gap));
}

Layout random_layout(quendral_format format, int width, int height, std::mt19937& rng) {
  Layout l = {format, width, height, {0, 0, 0}, {false, false, false}};
  for (int p = 0; p < planes_of(format_of(format)); ++p) {
    l.stride[p] = random_stride(plane_size(format_of(format), width, height, p).bytes, rng);
    l.flush_high[p] = rng() % 2 == 0;
  }
  return l;
}

using qtest::run_at_once;

// --- Every pair against the model ----------------------------------------------------------

class EveryPair : public testing::TestWithParam<Pair> {};

// One whole-frame call of the library against the model, on separate images of the same
// random bytes; the source must stay as it was.
void expect_converts_like_the_model(const Layout& from, const Layout& to, unsigned flags,
                                    uint32_t seed) {
  std::mt19937 rng(seed);
  GuardedImage src(from), dst(to), expected(to);
  src.randomize(rng);
  dst.randomize(rng);
  expected.restore(dst.save());
  const std::vector<std::vector<uint8_t>> source = src.save();
  model_convert(src.image(), expected.image(), 0, 1);

  src.poison();
  dst.poison();
  const int status = quendral_convert(&src.image(), &dst.image(), 0, 1, flags);
  src.unpoison();
  dst.unpoison();
  ASSERT_EQ(status, QUENDRAL_OK) << quendral_status_string(status);
  EXPECT_EQ(difference(dst, expected), "");
  EXPECT_EQ(difference(src, source), "") << "the source changed";
}

TEST_P(EveryPair, MatchesTheModelAtRandomSizesAndStrides) {
  const Pair pair = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(pair.from * 16 + pair.to));
  // The smallest frames, rows of a few thousand samples, then every width residue modulo
  // 32 (what the kernels' groups leave), with random heights, odd ones included.
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {1920, 3}, {4097, 2}};
  for (int residue = 0; residue < 32; ++residue) {
    const int groups = static_cast<int>(rng() % 9) + (residue == 0 ? 1 : 0);
    sizes.push_back({32 * groups + residue, 1 + static_cast<int>(rng() % 7)});
  }
  const unsigned kFlags[] = {0, QUENDRAL_STREAM, QUENDRAL_NO_STREAM};
  for (const auto& size : sizes) {
    const Layout from = random_layout(pair.from, size.first, size.second, rng);
    const Layout to = random_layout(pair.to, size.first, size.second, rng);
    for (const unsigned flags : kFlags) {
      SCOPED_TRACE(testing::Message() << from << " into " << to << ", flags " << flags);
      expect_converts_like_the_model(from, to, flags, static_cast<uint32_t>(rng()));
      if (HasFailure()) return;
    }
  }
}

TEST_P(EveryPair, SlicesFromThreadsGiveTheWholeFrame) {
  // 1 to 16 slices, each on a thread of its own, all at once; with 5 rows (3 of chroma in
  // 4:2:0) most slices of a large count have no rows at all, and must succeed too.
  const Pair pair = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(pair.to));
  for (const auto& size : {std::make_pair(77, 17), std::make_pair(5, 5), std::make_pair(320, 32)}) {
    for (int slices = 1; slices <= 16; ++slices) {
      const Layout from = random_layout(pair.from, size.first, size.second, rng);
      const Layout to = random_layout(pair.to, size.first, size.second, rng);
      SCOPED_TRACE(testing::Message() << from << " into " << to << " in " << slices << " slices");
      GuardedImage src(from), whole(to), sliced(to);
      src.randomize(rng);
      whole.randomize(rng);
      sliced.restore(whole.save());
      ASSERT_EQ(quendral_convert(&src.image(), &whole.image(), 0, 1, 0), QUENDRAL_OK);
      std::vector<int> status(slices, 1);
      std::vector<std::function<void()>> jobs;
      for (int k = 0; k < slices; ++k) {
        jobs.push_back(
            [&, k] { status[k] = quendral_convert(&src.image(), &sliced.image(), k, slices, 0); });
      }
      run_at_once(jobs);
      for (int k = 0; k < slices; ++k) EXPECT_EQ(status[k], QUENDRAL_OK) << "slice " << k;
      ASSERT_EQ(difference(sliced, whole), "");
    }
  }
}

// The planes of a call's two images in one GuardedBuffer, a page apart from first to last
// byte (so that their spans, which the library checks for overlap on the whole images,
// meet neither each other nor anything else's), of which only the rows of slice `slice`
// of `slices` are accessible.
class SliceOfACall {
 public:
  SliceOfACall(const Layout& from, const Layout& to, int slice, int slices, bool flush_high) {
    const int64_t page = static_cast<int64_t>(qtest::page_size());
    std::vector<qtest::Range> touched;
    int64_t offset[2][3] = {}, at = 0;
    for (int side = 0; side < 2; ++side) {
      const Layout& l = side == 0 ? from : to;
      quendral_image& image = side == 0 ? src_ : dst_;
      image = {};
      image.format = l.format;
      image.width = l.width;
      image.height = l.height;
      for (int p = 0; p < planes_of(format_of(l.format)); ++p) {
        const PlaneSize size = plane_size(image, p);
        const int64_t last = (size.rows - 1) * l.stride[p];
        offset[side][p] = at - std::min<int64_t>(0, last);
        at = offset[side][p] + std::max<int64_t>(size.bytes, last + size.bytes) + page;
        const Rows rows = slice_rows(size.rows, slice, slices);
        for (const qtest::Range& r :
             qtest::row_ranges(rows.first, rows.count, l.stride[p], size.bytes)) {
          touched.push_back({offset[side][p] + r.begin, offset[side][p] + r.end});
        }
        image.stride[p] = l.stride[p];
      }
    }
    buffer_.reset(new qtest::GuardedBuffer(touched, flush_high));
    for (int side = 0; side < 2; ++side) {
      quendral_image& image = side == 0 ? src_ : dst_;
      for (int p = 0; p < planes_of(format_of(image.format)); ++p) {
        image.data[p] = buffer_->origin() + offset[side][p];
      }
    }
  }
  const quendral_image& src() const { return src_; }
  const quendral_image& dst() const { return dst_; }
  qtest::GuardedBuffer& buffer() { return *buffer_; }

 private:
  quendral_image src_, dst_;
  std::unique_ptr<qtest::GuardedBuffer> buffer_;
};

TEST_P(EveryPair, ASliceTouchesOnlyItsOwnRows) {
  // Only the slice's rows of every plane are accessible (and, under AddressSanitizer, the
  // rest of their pages poisoned); with rows two pages apart every other row is a guard.
  // The slice's rows must come out as the model's, every other accessible byte unchanged.
  const Pair pair = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(pair.from + pair.to));
  const ptrdiff_t apart = static_cast<ptrdiff_t>(2 * qtest::page_size() + 24);
  for (const bool rows_apart : {false, true}) {
    for (const auto& size : {std::make_pair(70, 9), std::make_pair(33, 20)}) {
      for (const int slices : {2, 3, 7, 16}) {
        Layout from = random_layout(pair.from, size.first, size.second, rng);
        Layout to = random_layout(pair.to, size.first, size.second, rng);
        if (rows_apart) {
          for (Layout* l : {&from, &to}) {
            for (ptrdiff_t& stride : l->stride) stride = stride < 0 ? -apart : apart;
          }
        }
        for (int k = 0; k < slices; ++k) {
          SCOPED_TRACE(testing::Message()
                       << from << " into " << to << ", slice " << k << " of " << slices);
          const bool flush_high = rng() % 2 == 0;
          SliceOfACall call(from, to, k, slices, flush_high),
              expected(from, to, k, slices, flush_high);
          std::vector<uint8_t> bytes = call.buffer().save();
          qtest::fill_random(bytes, rng);
          call.buffer().restore(bytes);
          expected.buffer().restore(bytes);
          model_convert(expected.src(), expected.dst(), k, slices);
          call.buffer().poison_untouched();
          const int status = quendral_convert(&call.src(), &call.dst(), k, slices, 0);
          call.buffer().unpoison();
          ASSERT_EQ(status, QUENDRAL_OK) << quendral_status_string(status);
          const std::vector<uint8_t> want = expected.buffer().save();
          const uint8_t* at = call.buffer().first_difference(want);
          ASSERT_EQ(at, nullptr) << "byte " << call.buffer().offset_of(at) << " of "
                                 << call.buffer().count_differences(want) << " that differ";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, EveryPair, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return pair_name(info.param);
                         });

TEST(Pairs, OnlyAPackedFormatAndTheUnpackedFormatsOfItsChromaConvert) {
  // Every ordered pair of formats, as tight images in buffers of their own: a packed
  // format and an unpacked one of its chroma convert either way (the packing direction
  // is tested in quendral_pack_test.cc); a refused pair writes nothing.
  std::mt19937 rng(5);
  for (const Format& from : kFormats) {
    for (const Format& to : kFormats) {
      bool listed = false;
      for (const Pair& pair : kPairs) {
        listed |= (pair.from == from.id && pair.to == to.id) ||
                  (pair.from == to.id && pair.to == from.id);
      }
      quendral_image src, dst;
      std::vector<uint8_t> src_bytes(
          quendral_image_fill(&src, from.id, 6, 4, nullptr, QUENDRAL_LAYOUT_TIGHT));
      std::vector<uint8_t> dst_bytes(
          quendral_image_fill(&dst, to.id, 6, 4, nullptr, QUENDRAL_LAYOUT_TIGHT));
      qtest::fill_random(src_bytes, rng);
      qtest::fill_random(dst_bytes, rng);
      quendral_image_fill(&src, from.id, 6, 4, src_bytes.data(), QUENDRAL_LAYOUT_TIGHT);
      quendral_image_fill(&dst, to.id, 6, 4, dst_bytes.data(), QUENDRAL_LAYOUT_TIGHT);
      const std::vector<uint8_t> src_before = src_bytes, dst_before = dst_bytes;
      EXPECT_EQ(quendral_convert(&src, &dst, 0, 1, 0), listed ? QUENDRAL_OK : QUENDRAL_ERROR_FORMAT)
          << from.name << " into " << to.name;
      EXPECT_EQ(src_bytes, src_before) << from.name << " into " << to.name;
      if (!listed) EXPECT_EQ(dst_bytes, dst_before) << from.name << " into " << to.name;
    }
  }
}

TEST(Values, AreTheSampleTimes64TheSampleOrItsTopEightBits) {
  // A 4 x 2 frame of chosen samples through each 4:2:0 pair, byte by byte: Y 0, 1, 511,
  // 512 and 1020, 1021, 1022, 1023; U 3, 4 and V 1019, 255.
  const uint16_t luma[2][4] = {{0, 1, 511, 512}, {1020, 1021, 1022, 1023}};
  const uint16_t chroma[4] = {3, 1019, 4, 255};  // U V U V
  uint8_t packed[3][5] = {};
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 4; ++k) qtest::write_sample(packed[r], k, luma[r][k]);
  }
  for (int k = 0; k < 4; ++k) qtest::write_sample(packed[2], k, chroma[k]);
  quendral_image src;
  quendral_image_fill(&src, QUENDRAL_NV12_10LE40, 4, 2, &packed[0][0], QUENDRAL_LAYOUT_TIGHT);
  const struct {
    quendral_format to;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {QUENDRAL_P010, {0x00, 0x00, 0x40, 0x00, 0xC0, 0x7F, 0x00, 0x80,    // 0, 64, 32704, 32768
                       0x00, 0xFF, 0x40, 0xFF, 0x80, 0xFF, 0xC0, 0xFF,    // 65280 ... 65472
                       0xC0, 0x00, 0xC0, 0xFE, 0x00, 0x01, 0xC0, 0x3F}},  // 192, 65216, 256, 16320
      {QUENDRAL_I010, {0x00, 0x00, 0x01, 0x00, 0xFF, 0x01, 0x00, 0x02, 0xFC, 0x03,
                       0xFD, 0x03, 0xFE, 0x03, 0xFF, 0x03, 0x03, 0x00, 0x04, 0x00,  // U
                       0xFB, 0x03, 0xFF, 0x00}},                                    // V
      {QUENDRAL_NV12, {0, 0, 127, 128, 255, 255, 255, 255, 0, 254, 1, 63}},
      {QUENDRAL_I420, {0, 0, 127, 128, 255, 255, 255, 255, 0, 1, 254, 63}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.bytes.size(), 0xA5);
    quendral_image dst;
    ASSERT_EQ(quendral_image_fill(&dst, c.to, 4, 2, out.data(), QUENDRAL_LAYOUT_TIGHT),
              static_cast<ptrdiff_t>(out.size()));
    ASSERT_EQ(quendral_convert(&src, &dst, 0, 1, 0), QUENDRAL_OK);
    EXPECT_EQ(out, c.bytes) << format_of(c.to).name;
  }
}

// --- Refusals ------------------------------------------------------------------------------

// A valid call on a 9 x 5 frame whose planes lie 1 KB apart in one arena (the first a
// kilobyte in, so that a plane may run downwards), tightly; each refusal spoils it.
constexpr int kWidth = 9, kHeight = 5;
constexpr ptrdiff_t kApart = 1024;

struct Call {
  quendral_image src, dst;
  bool null_src = false, null_dst = false;
  int slice = 0, slices = 1;
  unsigned flags = 0;
};

Call valid_call(const Pair& pair, uint8_t* arena) {
  Call c;
  quendral_image_fill(&c.src, pair.from, kWidth, kHeight, nullptr, QUENDRAL_LAYOUT_TIGHT);
  quendral_image_fill(&c.dst, pair.to, kWidth, kHeight, nullptr, QUENDRAL_LAYOUT_TIGHT);
  for (int p = 0; p < 2; ++p) c.src.data[p] = arena + (1 + p) * kApart;
  for (int p = 0; p < planes_of(format_of(pair.to)); ++p) c.dst.data[p] = arena + (3 + p) * kApart;
  return c;
}
constexpr size_t kArenaBytes = 7 * kApart;

int convert(const Call& c) {
  return quendral_convert(c.null_src ? nullptr : &c.src, c.null_dst ? nullptr : &c.dst, c.slice,
                          c.slices, c.flags);
}

// The bytes from the first to the last that a plane's rows touch, gaps included.
int64_t span_bytes(const quendral_image& image, int p) {
  const PlaneSize size = plane_size(image, p);
  const ptrdiff_t stride = image.stride[p];
  return (size.rows - 1) * (stride < 0 ? -stride : stride) + size.bytes;
}
uint8_t* span_begin(const quendral_image& image, int p) {
  const int64_t rows = plane_size(image, p).rows;
  return image.stride[p] < 0 ? row_of(image, p, rows - 1) : image.data[p];
}
uint8_t* span_end(const quendral_image& image, int p) {
  return span_begin(image, p) + span_bytes(image, p);
}
// Places plane p's span to begin at `begin`.
void place(quendral_image& image, int p, uint8_t* begin) {
  const int64_t rows = plane_size(image, p).rows;
  image.data[p] = image.stride[p] < 0 ? begin - (rows - 1) * image.stride[p] : begin;
}
int last_plane(const quendral_image& image) { return planes_of(format_of(image.format)) - 1; }
bool planar(const quendral_image& image) { return format_of(image.format).planar; }
int64_t row_bytes(const quendral_image& image, int p) { return plane_size(image, p).bytes; }

uint8_t* address(uintptr_t at) { return reinterpret_cast<uint8_t*>(at); }

// Stores `number` in a format field as a C caller may: any value of the enum's integer
// type, beyond the C++ enum's range too (which C++ could not hold as the enum).
bool set_format(quendral_format& field, int number) {
  std::underlying_type<quendral_format>::type value =
      static_cast<std::underlying_type<quendral_format>::type>(number);
  memcpy(&field, &value, sizeof field);
  return true;
}

quendral_format other_chroma(quendral_format f) {  // P010 <-> P210, I420 <-> I422, ...
  return static_cast<quendral_format>(f % 2 == 1 ? f + 1 : f - 1);
}

struct Refusal {
  const char* what;
  int status;              // QUENDRAL_OK for the cases that show where a refusal begins
  bool (*spoil)(Call& c);  // false: the case is not for this pair
};

const Refusal kRefusals[] = {
    // NULL: the images, and each plane the formats use.
    {"NULL source", QUENDRAL_ERROR_NULL, [](Call& c) { return c.null_src = true; }},
    {"NULL destination", QUENDRAL_ERROR_NULL, [](Call& c) { return c.null_dst = true; }},
    {"NULL source luma", QUENDRAL_ERROR_NULL,
     [](Call& c) { return (c.src.data[0] = nullptr), true; }},
    {"NULL source chroma", QUENDRAL_ERROR_NULL,
     [](Call& c) { return (c.src.data[1] = nullptr), true; }},
    {"NULL destination luma", QUENDRAL_ERROR_NULL,
     [](Call& c) { return (c.dst.data[0] = nullptr), true; }},
    {"NULL destination chroma", QUENDRAL_ERROR_NULL,
     [](Call& c) { return (c.dst.data[1] = nullptr), true; }},
    {"NULL destination V", QUENDRAL_ERROR_NULL,
     [](Call& c) { return planar(c.dst) && ((c.dst.data[2] = nullptr), true); }},
    // FORMAT: unknown values, and pairs not converted.
    {"source format 0", QUENDRAL_ERROR_FORMAT, [](Call& c) { return set_format(c.src.format, 0); }},
    {"source format 11", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.src.format, 11); }},
    {"source format -1", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.src.format, -1); }},
    {"source format 1000", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.src.format, 1000); }},
    {"destination format INT_MIN", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.dst.format, INT_MIN); }},
    {"destination format 0", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.dst.format, 0); }},
    {"destination format 11", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return set_format(c.dst.format, 11); }},
    {"the other chroma", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return (c.dst.format = other_chroma(c.dst.format)), true; }},
    {"packed into packed", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return (c.dst.format = c.src.format), true; }},
    {"unpacked into unpacked", QUENDRAL_ERROR_FORMAT,
     [](Call& c) { return (c.src.format = c.dst.format), true; }},
    // SIZE: below 1, different, or spans that ptrdiff_t or the address space cannot hold.
    {"width 0", QUENDRAL_ERROR_SIZE, [](Call& c) { return (c.src.width = c.dst.width = 0), true; }},
    {"width -1", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.width = c.dst.width = -1), true; }},
    {"height 0", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.height = c.dst.height = 0), true; }},
    {"height INT_MIN", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.height = c.dst.height = INT_MIN), true; }},
    {"destination one sample wider", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.dst.width += 1), true; }},
    {"destination one sample narrower", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.dst.width -= 1), true; }},
    {"destination one row taller (the same 4:2:0 chroma rows)", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.dst.height += 1), true; }},
    {"destination one row shorter", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.dst.height -= 1), true; }},
    {"source stride PTRDIFF_MAX", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.stride[0] = PTRDIFF_MAX), true; }},
    {"destination stride PTRDIFF_MIN", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.dst.stride[last_plane(c.dst)] = PTRDIFF_MIN), true; }},
    {"4 rows of PTRDIFF_MAX / 4 + 1 bytes", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.stride[0] = PTRDIFF_MAX / 4 + 1), true; }},
    {"a source row past the top of the address space", QUENDRAL_ERROR_SIZE,
     [](Call& c) { return (c.src.data[0] = address(UINTPTR_MAX - 4)), true; }},
    {"destination rows running down past address 0", QUENDRAL_ERROR_SIZE,
     [](Call& c) {
       c.dst.stride[0] = -c.dst.stride[0];
       c.dst.data[0] = address(16);
       return true;
     }},
    // STRIDE: |stride| a byte short of the row, in every plane, of either sign, or 0.
    {"source luma stride a byte short", QUENDRAL_ERROR_STRIDE,
     [](Call& c) { return (c.src.stride[0] -= 1), true; }},
    {"source chroma stride a byte short, negative", QUENDRAL_ERROR_STRIDE,
     [](Call& c) { return (c.src.stride[1] = 1 - c.src.stride[1]), true; }},
    {"destination luma stride a byte short", QUENDRAL_ERROR_STRIDE,
     [](Call& c) { return (c.dst.stride[0] -= 1), true; }},
    {"destination chroma stride 0", QUENDRAL_ERROR_STRIDE,
     [](Call& c) { return (c.dst.stride[1] = 0), true; }},
    {"destination V stride a byte short, negative", QUENDRAL_ERROR_STRIDE,
     [](Call& c) { return planar(c.dst) && ((c.dst.stride[2] = 1 - c.dst.stride[2]), true); }},
    // OVERLAP: spans first to last byte, gaps included; the cases that just do not
    // overlap are accepted.
    {"destination luma on the source luma", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) { return (c.dst.data[0] = c.src.data[0]), true; }},
    {"last destination plane ending a byte into the source luma", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) {
       const int p = last_plane(c.dst);
       place(c.dst, p, span_begin(c.src, 0) - span_bytes(c.dst, p) + 1);
       return true;
     }},
    {"last destination plane ending just before the source luma", QUENDRAL_OK,
     [](Call& c) {
       const int p = last_plane(c.dst);
       place(c.dst, p, span_begin(c.src, 0) - span_bytes(c.dst, p));
       return true;
     }},
    {"destination chroma beginning at the source chroma's last byte", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) { return place(c.dst, 1, span_end(c.src, 1) - 1), true; }},
    {"destination luma running down to the source chroma's last byte", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) {
       c.dst.stride[0] = -c.dst.stride[0];
       place(c.dst, 0, span_end(c.src, 1) - 1);
       return true;
     }},
    {"destination luma running down to just past the source chroma", QUENDRAL_OK,
     [](Call& c) {
       c.dst.stride[0] = -c.dst.stride[0];
       place(c.dst, 0, span_end(c.src, 1));
       return true;
     }},
    {"destination chroma rows in the gaps of the source luma", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) {
       c.src.stride[0] += row_bytes(c.dst, 1);
       c.dst.stride[1] = c.src.stride[0];
       c.dst.data[1] = c.src.data[0] + row_bytes(c.src, 0);
       return true;
     }},
    {"destination chroma on the destination luma", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) { return (c.dst.data[1] = c.dst.data[0]), true; }},
    {"V beginning at U's last byte", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) { return planar(c.dst) && (place(c.dst, 2, span_end(c.dst, 1) - 1), true); }},
    {"V right after U", QUENDRAL_OK,
     [](Call& c) { return planar(c.dst) && (place(c.dst, 2, span_end(c.dst, 1)), true); }},
    {"U and V rows interleaved", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) {
       if (!planar(c.dst)) return false;
       c.dst.stride[1] = c.dst.stride[2] = 2 * row_bytes(c.dst, 1);
       c.dst.data[2] = c.dst.data[1] + row_bytes(c.dst, 1);
       return true;
     }},
    {"source planes on each other", QUENDRAL_OK,
     [](Call& c) { return (c.src.data[1] = c.src.data[0]), true; }},
    {"source planes' rows interleaved", QUENDRAL_OK,
     [](Call& c) {
       c.src.stride[0] = c.src.stride[1] = row_bytes(c.src, 0) + row_bytes(c.src, 1);
       c.src.data[1] = c.src.data[0] + row_bytes(c.src, 0);
       return true;
     }},
    // SLICE and FLAGS.
    {"0 slices", QUENDRAL_ERROR_SLICE, [](Call& c) { return (c.slices = 0), true; }},
    {"-2 slices", QUENDRAL_ERROR_SLICE, [](Call& c) { return (c.slices = -2), true; }},
    {"slice -1", QUENDRAL_ERROR_SLICE, [](Call& c) { return (c.slice = -1), true; }},
    {"slice 1 of 1", QUENDRAL_ERROR_SLICE, [](Call& c) { return (c.slice = 1), true; }},
    {"slice 4 of 4", QUENDRAL_ERROR_SLICE, [](Call& c) { return (c.slice = c.slices = 4), true; }},
    {"slice INT_MAX of INT_MAX", QUENDRAL_ERROR_SLICE,
     [](Call& c) { return (c.slice = c.slices = INT_MAX), true; }},
    {"slice INT_MIN of INT_MIN", QUENDRAL_ERROR_SLICE,
     [](Call& c) { return (c.slice = c.slices = INT_MIN), true; }},
    {"slice 15 of 16", QUENDRAL_OK, [](Call& c) { return (c.slice = 15, c.slices = 16), true; }},
    {"slice INT_MAX - 1 of INT_MAX", QUENDRAL_OK,
     [](Call& c) { return (c.slice = INT_MAX - 1, c.slices = INT_MAX), true; }},
    {"both store flags", QUENDRAL_ERROR_FLAGS,
     [](Call& c) { return (c.flags = QUENDRAL_STREAM | QUENDRAL_NO_STREAM), true; }},
    {"flag 1 << 2", QUENDRAL_ERROR_FLAGS, [](Call& c) { return (c.flags = 1u << 2), true; }},
    {"flag 1 << 31", QUENDRAL_ERROR_FLAGS, [](Call& c) { return (c.flags = 1u << 31), true; }},
    {"every flag bit", QUENDRAL_ERROR_FLAGS, [](Call& c) { return (c.flags = ~0u), true; }},
    {"streaming and an unknown bit", QUENDRAL_ERROR_FLAGS,
     [](Call& c) { return (c.flags = QUENDRAL_STREAM | 1u << 5), true; }},
    {"streaming asked for", QUENDRAL_OK, [](Call& c) { return (c.flags = QUENDRAL_STREAM), true; }},
    {"streaming forbidden", QUENDRAL_OK,
     [](Call& c) { return (c.flags = QUENDRAL_NO_STREAM), true; }},
    // Two faults: the one checked first (the order quendral.h gives) is reported.
    {"NULL destination and an unknown source format", QUENDRAL_ERROR_NULL,
     [](Call& c) {
       set_format(c.src.format, 0);
       return c.null_dst = true;
     }},
    {"an unknown destination format and a NULL source plane", QUENDRAL_ERROR_FORMAT,
     [](Call& c) {
       set_format(c.dst.format, 11);
       return (c.src.data[0] = nullptr), true;
     }},
    {"a NULL plane and width 0", QUENDRAL_ERROR_NULL,
     [](Call& c) {
       c.src.width = c.dst.width = 0;
       return (c.dst.data[1] = nullptr), true;
     }},
    {"different sizes and a stride too short", QUENDRAL_ERROR_SIZE,
     [](Call& c) {
       c.src.stride[0] = 1;
       return (c.dst.height += 1), true;
     }},
    {"a stride too short and overlap", QUENDRAL_ERROR_STRIDE,
     [](Call& c) {
       c.dst.data[0] = c.src.data[0];
       return (c.dst.stride[1] = 1), true;
     }},
    {"overlap and a bad slice", QUENDRAL_ERROR_OVERLAP,
     [](Call& c) {
       c.dst.data[0] = c.src.data[0];
       return (c.slice = 1), true;
     }},
    {"a bad slice and bad flags", QUENDRAL_ERROR_SLICE,
     [](Call& c) {
       c.flags = ~0u;
       return (c.slices = 0), true;
     }},
};

// Runs a call on the arena; returns its status, and the arena as the model says it must
// be: unchanged for a refusal, the conversion's bytes for a call that converts.
std::vector<uint8_t> model_result(const Call& c, const std::vector<uint8_t>& arena,
                                  const uint8_t* at) {
  std::vector<uint8_t> expected = arena;
  Call moved = c;
  for (quendral_image* image : {&moved.src, &moved.dst}) {
    for (uint8_t*& data : image->data) {
      if (data != nullptr) data = expected.data() + (data - at);
    }
  }
  model_convert(moved.src, moved.dst, c.slice, c.slices);
  return expected;
}

TEST(Refusals, ReturnTheirStatusWriteNothingAndPrintNothing) {
  for (const Pair& pair : kPairs) {
    for (const Refusal& refusal : kRefusals) {
      std::vector<uint8_t> arena(kArenaBytes);
      std::mt19937 rng(7);
      qtest::fill_random(arena, rng);
      Call c = valid_call(pair, arena.data());
      if (!refusal.spoil(c)) continue;
      const std::vector<uint8_t> before = arena;
      qtest::StderrCapture err;
      const int status = convert(c);
      const std::string printed = err.text();
      SCOPED_TRACE(pair_name(pair) + ": " + refusal.what);
      EXPECT_EQ(status, refusal.status) << quendral_status_string(status);
      EXPECT_EQ(printed, "");
      if (refusal.status != QUENDRAL_OK) {
        EXPECT_TRUE(arena == before) << "a refused call wrote into the images";
      } else {
        EXPECT_TRUE(arena == model_result(c, before, arena.data()));
      }
    }
  }
}

TEST(StatusStrings, WordsForEveryStatusAndAnyOtherNumber) {
  const int statuses[] = {QUENDRAL_OK,           QUENDRAL_ERROR_NULL,   QUENDRAL_ERROR_SIZE,
                          QUENDRAL_ERROR_FORMAT, QUENDRAL_ERROR_STRIDE, QUENDRAL_ERROR_OVERLAP,
                          QUENDRAL_ERROR_SLICE,  QUENDRAL_ERROR_FLAGS};
  std::vector<std::string> words;
  for (const int status : statuses) {
    const char* text = quendral_status_string(status);
    ASSERT_NE(text, nullptr) << status;
    EXPECT_NE(std::string(text), "") << status;
    for (const std::string& other : words) EXPECT_NE(other, text) << status;
    words.push_back(text);
  }
  for (const int other : {1, -8, 100, INT_MIN, INT_MAX}) {
    const char* text = quendral_status_string(other);
    ASSERT_NE(text, nullptr) << other;
    EXPECT_NE(std::string(text), "") << other;
    for (const std::string& status_words : words) EXPECT_NE(status_words, text) << other;
  }
}

TEST(Version, IsMajorTimes10000PlusMinorTimes100PlusPatch) {
  EXPECT_EQ(quendral_version(),
            QUENDRAL_VERSION_MAJOR * 10000 + QUENDRAL_VERSION_MINOR * 100 + QUENDRAL_VERSION_PATCH);
}

// --- quendral_image_fill -------------------------------------------------------------------

// What a layout gives an image: each plane's stride and offset, and the bytes in all, or
// UINT64_MAX for more than 64 bits hold.
struct Planes {
  int64_t stride[3], offset[3];
  uint64_t size;
};

uint64_t saturated_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t saturated_mul(uint64_t a, uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// TIGHT: rows of exactly their bytes, planes back to back. GSTREAMER: packed rows in
// whole groups of four samples, other rows rounded up to 4 bytes; a 4:2:0 luma plane, and
// every plane of I210, padded to an even row count.
Planes expected_planes(const Format& f, int width, int height, quendral_layout layout) {
  Planes out = {{0, 0, 0}, {0, 0, 0}, 0};
  for (int p = 0; p < planes_of(f); ++p) {
    const PlaneSize size = plane_size(f, width, height, p);
    int64_t stride = size.bytes, rows = size.rows;
    if (layout == QUENDRAL_LAYOUT_GSTREAMER) {
      stride = f.sample == Sample::kPacked ? (size.samples + 3) / 4 * 5 : (size.bytes + 3) / 4 * 4;
      if ((p == 0 && !f.full_height) || f.id == QUENDRAL_I210) rows += rows % 2;
    }
    out.stride[p] = stride;
    out.offset[p] = static_cast<int64_t>(out.size);
    out.size = saturated_add(
        out.size, saturated_mul(static_cast<uint64_t>(stride), static_cast<uint64_t>(rows)));
  }
  return out;
}

const quendral_layout kLayouts[] = {QUENDRAL_LAYOUT_TIGHT, QUENDRAL_LAYOUT_GSTREAMER};

void expect_fill(const Format& f, int width, int height, quendral_layout layout) {
  SCOPED_TRACE(testing::Message() << f.name << " " << width << "x" << height << " layout "
                                  << layout);
  const Planes want = expected_planes(f, width, height, layout);
  quendral_image image;
  memset(&image, 0x5A, sizeof image);
  const ptrdiff_t size = quendral_image_fill(&image, f.id, width, height, nullptr, layout);
  ASSERT_EQ(static_cast<uint64_t>(size), want.size);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  quendral_image with_buffer;
  ASSERT_EQ(quendral_image_fill(&with_buffer, f.id, width, height, buffer.get(), layout), size);
  for (const quendral_image* im : {&image, &with_buffer}) {
    EXPECT_EQ(im->format, f.id);
    EXPECT_EQ(im->width, width);
    EXPECT_EQ(im->height, height);
    for (int p = 0; p < 3; ++p) {
      const bool used = p < planes_of(f);
      EXPECT_EQ(im->stride[p], used ? want.stride[p] : 0) << "plane " << p;
      const uint8_t* data = used && im == &with_buffer ? buffer.get() + want.offset[p] : nullptr;
      EXPECT_EQ(im->data[p], data) << "plane " << p;
    }
  }
}

TEST(ImageFill, BothLayoutsFollowTheirRules) {
  std::mt19937 rng(9);
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {5, 7}, {1920, 1080}};
  for (int width = 1; width <= 33; ++width)
    sizes.push_back({width, 1 + static_cast<int>(rng() % 9)});
  for (const Format& f : kFormats) {
    for (const quendral_layout layout : kLayouts) {
      for (const auto& size : sizes) expect_fill(f, size.first, size.second, layout);
    }
  }
}

TEST(ImageFill, LaysOutImagesThatConvert) {
  // Both sides filled by either layout, in buffers of their own: the conversion succeeds
  // and gives the model's bytes.
  for (const Pair& pair : kPairs) {
    for (const quendral_layout from_layout : kLayouts) {
      for (const quendral_layout to_layout : kLayouts) {
        std::mt19937 rng(pair.to);
        quendral_image src, dst, model;
        std::vector<uint8_t> src_bytes(
            quendral_image_fill(&src, pair.from, 37, 11, nullptr, from_layout));
        std::vector<uint8_t> dst_bytes(
            quendral_image_fill(&dst, pair.to, 37, 11, nullptr, to_layout));
        qtest::fill_random(src_bytes, rng);
        qtest::fill_random(dst_bytes, rng);
        std::vector<uint8_t> model_bytes = dst_bytes;
        quendral_image_fill(&src, pair.from, 37, 11, src_bytes.data(), from_layout);
        quendral_image_fill(&dst, pair.to, 37, 11, dst_bytes.data(), to_layout);
        quendral_image_fill(&model, pair.to, 37, 11, model_bytes.data(), to_layout);
        model_convert(src, model, 0, 1);
        ASSERT_EQ(quendral_convert(&src, &dst, 0, 1, 0), QUENDRAL_OK) << pair_name(pair);
        EXPECT_TRUE(dst_bytes == model_bytes)
            << pair_name(pair) << " layouts " << from_layout << " into " << to_layout;
      }
    }
  }
}

TEST(ImageFill, TakesEveryImageThatPtrdiffCanCountAndRefusesTheNextRow) {
  // For wide images, the tallest whose bytes ptrdiff_t holds (found on the model) is laid
  // out with its exact size, and one row more is SIZE, leaving the image as it was. On
  // 32-bit targets the widest rows exceed it at one row.
  for (const Format& f : kFormats) {
    for (const quendral_layout layout : kLayouts) {
      for (const int width : {INT_MAX, INT_MAX - 1, 65535, 40000}) {
        auto fits = [&](int height) {
          return expected_planes(f, width, height, layout).size <= uint64_t{PTRDIFF_MAX};
        };
        // fits(tallest) (or tallest 0), !fits(beyond) (or beyond INT_MAX + 1)
        int64_t tallest = 0, beyond = int64_t{INT_MAX} + 1;
        while (beyond - tallest > 1) {
          const int64_t middle = (tallest + beyond) / 2;
          (fits(static_cast<int>(middle)) ? tallest : beyond) = middle;
        }
        SCOPED_TRACE(testing::Message() << f.name << " width " << width << " layout " << layout
                                        << ": the tallest that fits is " << tallest);
        quendral_image image;
        if (tallest > 0) {
          EXPECT_EQ(static_cast<uint64_t>(quendral_image_fill(
                        &image, f.id, width, static_cast<int>(tallest), nullptr, layout)),
                    expected_planes(f, width, static_cast<int>(tallest), layout).size);
        }
        if (beyond <= INT_MAX) {
          memset(&image, 0x5A, sizeof image);
          const quendral_image before = image;
          EXPECT_EQ(
              quendral_image_fill(&image, f.id, width, static_cast<int>(beyond), nullptr, layout),
              QUENDRAL_ERROR_SIZE);
          EXPECT_EQ(memcmp(&image, &before, sizeof image), 0);
        }
      }
    }
  }
}

TEST(ImageFill, RefusalsLeaveTheImageAsItWas) {
  // Values the C++ enums hold (the C consumer passes the others, as only C may).
  const struct {
    const char* what;
    int format, width, height, layout;
    ptrdiff_t status;
  } cases[] = {
      {"format 0", 0, 8, 8, QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_FORMAT},
      {"format 11", 11, 8, 8, QUENDRAL_LAYOUT_GSTREAMER, QUENDRAL_ERROR_FORMAT},
      {"format 15", 15, 8, 8, QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_FORMAT},
      {"layout 0", QUENDRAL_I420, 8, 8, 0, QUENDRAL_ERROR_FORMAT},
      {"layout 3", QUENDRAL_P010, 8, 8, 3, QUENDRAL_ERROR_FORMAT},
      {"width 0", QUENDRAL_NV12, 0, 8, QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_SIZE},
      {"width -5", QUENDRAL_NV16_10LE40, -5, 8, QUENDRAL_LAYOUT_GSTREAMER, QUENDRAL_ERROR_SIZE},
      {"height 0", QUENDRAL_I210, 8, 0, QUENDRAL_LAYOUT_GSTREAMER, QUENDRAL_ERROR_SIZE},
      {"height INT_MIN", QUENDRAL_I422, 8, INT_MIN, QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_SIZE},
      {"INT_MAX x INT_MAX, 2^64 bytes", QUENDRAL_I210, INT_MAX, INT_MAX, QUENDRAL_LAYOUT_GSTREAMER,
       QUENDRAL_ERROR_SIZE},
      {"INT_MAX x INT_MAX, just below 2^64 bytes", QUENDRAL_P210, INT_MAX, INT_MAX,
       QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_SIZE},
      {"an unknown format and width 0", 12, 0, 8, QUENDRAL_LAYOUT_TIGHT, QUENDRAL_ERROR_FORMAT},
      {"an unknown layout and height 0", QUENDRAL_I420, 8, 0, 3, QUENDRAL_ERROR_FORMAT},
  };
  uint8_t buffer[64];
  for (const auto& c : cases) {
    quendral_image image;
    memset(&image, 0x5A, sizeof image);
    const quendral_image before = image;
    EXPECT_EQ(quendral_image_fill(&image, static_cast<quendral_format>(c.format), c.width, c.height,
                                  buffer, static_cast<quendral_layout>(c.layout)),
              c.status)
        << c.what;
    EXPECT_EQ(memcmp(&image, &before, sizeof image), 0) << c.what;
  }
  EXPECT_EQ(quendral_image_fill(nullptr, QUENDRAL_I420, 8, 8, buffer, QUENDRAL_LAYOUT_TIGHT),
            QUENDRAL_ERROR_NULL);
  EXPECT_EQ(quendral_image_fill(nullptr, static_cast<quendral_format>(0), 0, 0, nullptr,
                                static_cast<quendral_layout>(0)),
            QUENDRAL_ERROR_NULL)
      << "a NULL image before everything else";
}

}  // namespace
