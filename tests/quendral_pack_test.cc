// quendral_convert packing, through the shared library: P010, I010, NV12 and I420 into
// NV12_10LE40, and their 4:2:2 siblings into NV16_10LE40, each against a model of its own
// at sizes of every residue (widths mod 32, heights mod 4), planes in buffers of their own
// between guard pages, strides with gaps and negative; slices from threads; the refusals;
// and the round trips through the unpacking pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quendral.h"
#include "support/guarded_buffer.h"
#include "support/kernel_set.h"
#include "support/packed10.h"
#include "support/stderr_capture.h"

namespace {

const testing::Environment* const kSkipUnusableSet =
    testing::AddGlobalTestEnvironment(new qtest::SkipUnlessRequestedSetRuns);

// --- The formats as this file sees them --------------------------------------------------

enum class Sample { kPacked, kWordMsb, kWordLsb, kByte };

struct Format {
  quendral_format id;
  const char* name;
  Sample sample;
  bool planar, chroma_422;
};

const Format kNv12_10le40 = {QUENDRAL_NV12_10LE40, "NV12_10LE40", Sample::kPacked, false, false};
const Format kNv16_10le40 = {QUENDRAL_NV16_10LE40, "NV16_10LE40", Sample::kPacked, false, true};
const Format kP010 = {QUENDRAL_P010, "P010", Sample::kWordMsb, false, false};
const Format kP210 = {QUENDRAL_P210, "P210", Sample::kWordMsb, false, true};
const Format kI010 = {QUENDRAL_I010, "I010", Sample::kWordLsb, true, false};
const Format kI210 = {QUENDRAL_I210, "I210", Sample::kWordLsb, true, true};
const Format kNv12 = {QUENDRAL_NV12, "NV12", Sample::kByte, false, false};
const Format kNv16 = {QUENDRAL_NV16, "NV16", Sample::kByte, false, true};
const Format kI420 = {QUENDRAL_I420, "I420", Sample::kByte, true, false};
const Format kI422 = {QUENDRAL_I422, "I422", Sample::kByte, true, true};

// Every packing pair: an unpacked source and the packed format of its chroma.
struct Pair {
  const Format* from;
  const Format* to;
};
const Pair kPackingPairs[] = {{&kP010, &kNv12_10le40}, {&kI010, &kNv12_10le40},
                              {&kNv12, &kNv12_10le40}, {&kI420, &kNv12_10le40},
                              {&kP210, &kNv16_10le40}, {&kI210, &kNv16_10le40},
                              {&kNv16, &kNv16_10le40}, {&kI422, &kNv16_10le40}};

int plane_count(const Format& f) { return f.planar ? 3 : 2; }
int64_t plane_rows(const Format& f, int height, int plane) {
  return plane == 0 || f.chroma_422 ? height : (height + 1) / 2;
}
// Samples of a row of the plane: a semi-planar chroma row holds U and V.
int64_t plane_samples(const Format& f, int width, int plane) {
  if (plane == 0) return width;
  return (width + 1) / 2 * (f.planar ? 1 : 2);
}
int64_t row_bytes(const Format& f, int64_t samples) {
  switch (f.sample) {
    case Sample::kPacked:
      return qtest::packed_bytes(samples);
    case Sample::kWordMsb:
    case Sample::kWordLsb:
      return 2 * samples;
    case Sample::kByte:
      break;
  }
  return samples;
}

// --- Images whose planes lie between guard pages ---------------------------------------------

// How an image's planes lie: bytes between rows, rows running down, and at which end the
// rows are flush against a guard page, per plane.
struct PlaneLayout {
  int gap[3];
  bool negative[3];
  bool flush_high[3];
};

// An image with each plane in a buffer of its own, every byte outside its rows on a
// PROT_NONE page or (under AddressSanitizer, while poisoned) unaddressable.
class GuardedImage {
 public:
  GuardedImage(const Format& f, int width, int height, const PlaneLayout& layout,
               std::mt19937& rng) {
    image_ = {f.id, width, height, {nullptr, nullptr, nullptr}, {0, 0, 0}};
    for (int p = 0; p < plane_count(f); ++p) {
      const int64_t bytes = row_bytes(f, plane_samples(f, width, p));
      const int64_t stride = (bytes + layout.gap[p]) * (layout.negative[p] ? -1 : 1);
      buffers_.emplace_back(new qtest::GuardedBuffer(
          qtest::row_ranges(0, plane_rows(f, height, p), stride, bytes), layout.flush_high[p]));
      for (const qtest::GuardedBuffer::Run& run : buffers_.back()->runs()) {
        for (size_t i = 0; i < run.size; ++i) run.begin[i] = static_cast<uint8_t>(rng());
      }
      image_.data[p] = buffers_.back()->origin();
      image_.stride[p] = static_cast<ptrdiff_t>(stride);
    }
  }

  const quendral_image& image() const { return image_; }

  std::vector<std::vector<uint8_t>> save() const {
    std::vector<std::vector<uint8_t>> saved;
    for (const auto& b : buffers_) saved.push_back(b->save());
    return saved;
  }
  void restore(const std::vector<std::vector<uint8_t>>& saved) {
    for (size_t p = 0; p < buffers_.size(); ++p) buffers_[p]->restore(saved[p]);
  }
  void poison() const {
    for (const auto& b : buffers_) b->poison_untouched();
  }
  void unpoison() const {
    for (const auto& b : buffers_) b->unpoison();
  }
  // Where the image differs from `saved`: empty if nowhere.
  std::string difference(const std::vector<std::vector<uint8_t>>& saved) const {
    for (size_t p = 0; p < buffers_.size(); ++p) {
      const uint8_t* wrong = buffers_[p]->first_difference(saved[p]);
      if (wrong != nullptr) {
        return "plane " + std::to_string(p) + " byte " +
               std::to_string(buffers_[p]->offset_of(wrong)) + " (" +
               std::to_string(buffers_[p]->count_differences(saved[p])) + " differ)";
      }
    }
    return "";
  }

 private:
  quendral_image image_;
  std::vector<std::unique_ptr<qtest::GuardedBuffer>> buffers_;
};

// --- The model ----------------------------------------------------------------------------

// The stored value of sample k of row r of plane p (for a planar chroma plane, of the U
// or V plane `p`).
unsigned stored_value(const quendral_image& image, const Format& f, int plane, int64_t r,
                      int64_t k) {
  const uint8_t* row = image.data[plane] + r * image.stride[plane];
  if (f.sample == Sample::kByte) return row[k];
  return row[2 * k] | row[2 * k + 1] << 8;
}

// The ten-bit sample a stored value packs as.
uint16_t ten_bits(Sample sample, unsigned stored) {
  switch (sample) {
    case Sample::kWordMsb:
      return static_cast<uint16_t>(stored >> 6);
    case Sample::kWordLsb:
      return static_cast<uint16_t>(stored & 0x3FF);
    default:
      return static_cast<uint16_t>(stored << 2);
  }
}

// Packed row r of plane p (0 luma, 1 chroma) of `src`, sample by sample: ceil(10 n / 8)
// bytes, zero bits after the last sample.
std::vector<uint8_t> model_packed_row(const quendral_image& src, const Format& f, int plane,
                                      int64_t r) {
  const int64_t n = plane_samples(kNv12_10le40, src.width, plane);
  std::vector<uint8_t> row(static_cast<size_t>(qtest::packed_bytes(n)), 0);
  for (int64_t k = 0; k < n; ++k) {
    unsigned stored;
    if (plane == 1 && f.planar) {
      stored = stored_value(src, f, 1 + static_cast<int>(k % 2), r, k / 2);  // U, V, U, V
    } else {
      stored = stored_value(src, f, plane, r, k);
    }
    qtest::write_sample(row.data(), k, ten_bits(f.sample, stored));
  }
  return row;
}

// Writes the model's rows of both packed planes into `dst`, only their bytes.
void model_pack(const quendral_image& src, const Format& f, const quendral_image& dst) {
  for (int p = 0; p < 2; ++p) {
    for (int64_t r = 0; r < plane_rows(f, src.height, p); ++r) {
      const std::vector<uint8_t> row = model_packed_row(src, f, p, r);
      memcpy(dst.data[p] + r * dst.stride[p], row.data(), row.size());
    }
  }
}

std::string describe(const Pair& pair, int width, int height) {
  return std::string(pair.from->name) + " -> " + pair.to->name + " " + std::to_string(width) + "x" +
         std::to_string(height);
}

// --- Every pair against the model -----------------------------------------------------------

TEST(EveryPackingPair, MatchesTheModelAtSizesOfEveryResidueBetweenGuardPages) {
  // Widths 1 to 64 take every residue mod 32 for luma, and for chroma rows (2 x ceil(W / 2)
  // samples) every even one; larger random widths take the kernels' multi-group steps.
  // Heights of every residue mod 4 (4:2:0 chroma of odd heights has a row more than half).
  // Strides of assorted gaps and signs, each plane flush against a guard page at one end;
  // every other byte of the pages the rows share, gaps included, must come out unchanged.
  std::mt19937 rng(20);
  std::vector<int> widths;
  for (int w = 1; w <= 64; ++w) widths.push_back(w);
  for (int i = 0; i < 12; ++i) widths.push_back(65 + static_cast<int>(rng() % 1400));
  const unsigned kFlags[] = {0, QUENDRAL_STREAM, QUENDRAL_NO_STREAM};
  int index = 0;
  for (const Pair& pair : kPackingPairs) {
    for (const int width : widths) {
      ++index;
      const int height = 1 + index % 8;
      PlaneLayout src_layout, dst_layout;
      for (int p = 0; p < 3; ++p) {
        src_layout.gap[p] = (index * (p + 3)) % 11;
        src_layout.negative[p] = (index + p) % 3 == 1;
        src_layout.flush_high[p] = (index + p) % 2 == 0;
        dst_layout.gap[p] = (index * (p + 5)) % 7;
        dst_layout.negative[p] = (index + p) % 5 == 2;
        dst_layout.flush_high[p] = (index + p) % 2 == 1;
      }
      GuardedImage src(*pair.from, width, height, src_layout, rng);
      GuardedImage dst(*pair.to, width, height, dst_layout, rng);
      const auto src_before = src.save(), dst_before = dst.save();
      model_pack(src.image(), *pair.from, dst.image());
      const auto expected = dst.save();
      dst.restore(dst_before);

      const unsigned flags = kFlags[index % 3];
      src.poison();
      dst.poison();
      const int status = quendral_convert(&src.image(), &dst.image(), 0, 1, flags);
      src.unpoison();
      dst.unpoison();
      const std::string what = describe(pair, width, height) + ", flags " + std::to_string(flags);
      ASSERT_EQ(status, QUENDRAL_OK) << what << ": " << quendral_status_string(status);
      ASSERT_EQ(src.difference(src_before), "") << what << ": the source was written";
      ASSERT_EQ(dst.difference(expected), "") << what;
    }
  }
}

// An image in one buffer laid out by the library as GStreamer lays it out (gaps after rows
// whose packed bytes are not whole groups of four samples), filled with random bytes; a
// copy has its own bytes.
struct FilledImage {
  FilledImage(quendral_format format, int width, int height, std::mt19937& rng) {
    const ptrdiff_t size =
        quendral_image_fill(&image, format, width, height, nullptr, QUENDRAL_LAYOUT_GSTREAMER);
    bytes.resize(static_cast<size_t>(size));
    qtest::fill_random(bytes, rng);
    quendral_image_fill(&image, format, width, height, bytes.data(), QUENDRAL_LAYOUT_GSTREAMER);
  }
  FilledImage(const FilledImage& other) : image(other.image), bytes(other.bytes) {
    for (uint8_t*& plane : image.data) {
      if (plane != nullptr) plane = bytes.data() + (plane - other.bytes.data());
    }
  }
  FilledImage& operator=(const FilledImage&) = delete;
  uint8_t* row(int plane, int64_t r) const { return image.data[plane] + r * image.stride[plane]; }

  quendral_image image;
  std::vector<uint8_t> bytes;
};

// A one-row image of `f` with the luma samples `stored` (stored values) and chroma of
// stored value 0, packed; returns the packed luma row.
std::vector<uint8_t> pack_luma(const Format& f, const std::vector<unsigned>& stored) {
  const int width = static_cast<int>(stored.size());
  std::mt19937 rng(24);
  FilledImage src(f.id, width, 1, rng), dst(QUENDRAL_NV12_10LE40, width, 1, rng);
  std::fill(src.bytes.begin(), src.bytes.end(), 0);
  for (int k = 0; k < width; ++k) {
    if (f.sample == Sample::kByte) {
      src.row(0, 0)[k] = static_cast<uint8_t>(stored[k]);
    } else {
      src.row(0, 0)[2 * k] = static_cast<uint8_t>(stored[k]);
      src.row(0, 0)[2 * k + 1] = static_cast<uint8_t>(stored[k] >> 8);
    }
  }
  EXPECT_EQ(quendral_convert(&src.image, &dst.image, 0, 1, 0), QUENDRAL_OK) << f.name;
  return std::vector<uint8_t>(dst.row(0, 0), dst.row(0, 0) + qtest::packed_bytes(width));
}

TEST(PackedValues, AreTheTopTenBitsTheLowTenBitsOrTheByteTimesFour) {
  const struct {
    const Format* from;
    unsigned stored;
    uint16_t sample;
  } cases[] = {
      {&kP010, 0xFFC0, 1023}, {&kP010, 0xFFFF, 1023}, {&kP010, 0x003F, 0},  // low six ignored
      {&kP010, 0x8000, 512},  {&kP010, 0x1000, 64},   {&kI010, 1023, 1023},
      {&kI010, 1024, 0},      {&kI010, 0xFFFF, 1023}, {&kI010, 0x8201, 513},  // top six ignored
      {&kNv12, 16, 64},       {&kNv12, 235, 940},     {&kNv12, 255, 1020},    // not replicated
      {&kNv12, 1, 4},         {&kI420, 128, 512},     {&kI420, 240, 960},
  };
  for (const auto& c : cases) {
    // Five samples: the value between neighbours of other values, and the last one alone
    // in the row's last byte, whose spare bits must be zero.
    const std::vector<unsigned> samples = {0, c.stored, 0, 0, c.stored};
    const std::vector<uint8_t> packed = pack_luma(*c.from, samples);
    ASSERT_EQ(packed.size(), 7u);
    EXPECT_EQ(qtest::read_sample(packed.data(), 1), c.sample) << c.from->name << " " << c.stored;
    EXPECT_EQ(qtest::read_sample(packed.data(), 4), c.sample) << c.from->name << " " << c.stored;
    EXPECT_EQ(qtest::read_sample(packed.data(), 0), 0) << c.from->name << " " << c.stored;
    EXPECT_EQ(packed[6] >> 2, 0) << c.from->name << " " << c.stored << ": spare bits";
  }
}

// --- Slices from threads -----------------------------------------------------------------------

TEST(Slices, OneThreadEachGiveTheWholeImage) {
  // 1 to 16 slices, all released at once; heights the slices do not divide evenly, and
  // fewer rows than slices (slices with no rows succeed and write nothing). GStreamer's
  // layout leaves gaps after the packed rows, which no slice may write.
  std::mt19937 rng(21);
  for (const Pair& pair : kPackingPairs) {
    for (const int height : {1, 3, 7, 18}) {
      const int width = 35 + height;
      const FilledImage src(pair.from->id, width, height, rng);
      FilledImage whole(pair.to->id, width, height, rng);
      const FilledImage sliced = whole;
      ASSERT_EQ(quendral_convert(&src.image, &whole.image, 0, 1, 0), QUENDRAL_OK);
      for (int slices = 1; slices <= 16; ++slices) {
        FilledImage out = sliced;
        std::atomic<int> waiting{slices};
        std::vector<int> status(slices, 1);
        std::vector<std::thread> threads;
        for (int s = 0; s < slices; ++s) {
          threads.emplace_back([&, s] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            status[s] = quendral_convert(&src.image, &out.image, s, slices, 0);
          });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(status, std::vector<int>(slices, QUENDRAL_OK));
        EXPECT_EQ(out.bytes, whole.bytes)
            << describe(pair, width, height) << " in " << slices << " slices";
      }
    }
  }
}

// --- Refusals ---------------------------------------------------------------------------------

// A tight P010 source and NV12_10LE40 destination of 8 x 4 in one buffer each, which
// each case then breaks.
struct Call {
  std::vector<uint8_t> src_bytes = std::vector<uint8_t>(1024, 0x11);
  std::vector<uint8_t> dst_bytes = std::vector<uint8_t>(1024, 0x77);
  quendral_image src, dst;
  int slice = 0, slices = 1;
  unsigned flags = 0;
  Call(const Format& from, const Format& to) {
    quendral_image_fill(&src, from.id, 8, 4, src_bytes.data() + 64, QUENDRAL_LAYOUT_TIGHT);
    quendral_image_fill(&dst, to.id, 8, 4, dst_bytes.data() + 64, QUENDRAL_LAYOUT_TIGHT);
  }
};

TEST(Refusals, ReturnTheirStatusWriteNothingAndPrintNothing) {
  const struct {
    const char* what;
    const Format* from;
    const Format* to;
    void (*mess_up)(Call&);
    int status;
  } cases[] = {
      {"a NULL source plane", &kP010, &kNv12_10le40, [](Call& c) { c.src.data[1] = nullptr; },
       QUENDRAL_ERROR_NULL},
      {"a NULL V plane", &kI010, &kNv12_10le40, [](Call& c) { c.src.data[2] = nullptr; },
       QUENDRAL_ERROR_NULL},
      {"a NULL packed plane", &kI420, &kNv12_10le40, [](Call& c) { c.dst.data[1] = nullptr; },
       QUENDRAL_ERROR_NULL},
      {"chroma that differs", &kP210, &kNv12_10le40, [](Call&) {}, QUENDRAL_ERROR_FORMAT},
      {"chroma that differs, 8-bit", &kNv12, &kNv16_10le40, [](Call&) {}, QUENDRAL_ERROR_FORMAT},
      {"unpacked to unpacked", &kP010, &kI010, [](Call&) {}, QUENDRAL_ERROR_FORMAT},
      {"packed to packed", &kNv12_10le40, &kNv12_10le40, [](Call&) {}, QUENDRAL_ERROR_FORMAT},
      {"an unknown format", &kP010, &kNv12_10le40,
       [](Call& c) { c.dst.format = static_cast<quendral_format>(11); }, QUENDRAL_ERROR_FORMAT},
      {"sizes that differ", &kNv16, &kNv16_10le40, [](Call& c) { c.dst.width = 7; },
       QUENDRAL_ERROR_SIZE},
      {"a height of 0", &kI422, &kNv16_10le40, [](Call& c) { c.src.height = c.dst.height = 0; },
       QUENDRAL_ERROR_SIZE},
      {"a source stride below its row", &kP010, &kNv12_10le40,
       [](Call& c) { c.src.stride[1] = 15; }, QUENDRAL_ERROR_STRIDE},
      {"a packed stride below its row", &kI010, &kNv12_10le40,
       [](Call& c) { c.dst.stride[0] = -9; }, QUENDRAL_ERROR_STRIDE},
      {"the packed luma over the source's V plane", &kI010, &kNv12_10le40,
       [](Call& c) { c.dst.data[0] = c.src.data[2] + 4; }, QUENDRAL_ERROR_OVERLAP},
      {"the packed planes over each other", &kNv12, &kNv12_10le40,
       [](Call& c) { c.dst.data[1] = c.dst.data[0] + 9; }, QUENDRAL_ERROR_OVERLAP},
      {"packed rows between the source's", &kP010, &kNv12_10le40,
       [](Call& c) {
         c.src.stride[0] = 48;
         c.dst.data[0] = c.src.data[0] + 16;
         c.dst.stride[0] = 48;
       },
       QUENDRAL_ERROR_OVERLAP},
      {"slice = slices", &kP010, &kNv12_10le40, [](Call& c) { c.slice = c.slices = 2; },
       QUENDRAL_ERROR_SLICE},
      {"no slices", &kI420, &kNv12_10le40, [](Call& c) { c.slices = 0; }, QUENDRAL_ERROR_SLICE},
      {"both store flags", &kP210, &kNv16_10le40,
       [](Call& c) { c.flags = QUENDRAL_STREAM | QUENDRAL_NO_STREAM; }, QUENDRAL_ERROR_FLAGS},
      {"an unknown flag", &kI210, &kNv16_10le40, [](Call& c) { c.flags = 4; },
       QUENDRAL_ERROR_FLAGS},
  };
  for (const auto& k : cases) {
    Call c(*k.from, *k.to);
    k.mess_up(c);
    const std::vector<uint8_t> src_before = c.src_bytes, dst_before = c.dst_bytes;
    qtest::StderrCapture err;
    EXPECT_EQ(quendral_convert(&c.src, &c.dst, c.slice, c.slices, c.flags), k.status) << k.what;
    EXPECT_EQ(err.text(), "") << k.what;
    EXPECT_EQ(c.src_bytes, src_before) << k.what;
    EXPECT_EQ(c.dst_bytes, dst_before) << k.what;
  }
  Call c(kP010, kNv12_10le40);
  EXPECT_EQ(quendral_convert(nullptr, &c.dst, 0, 1, 0), QUENDRAL_ERROR_NULL);
  EXPECT_EQ(quendral_convert(&c.src, nullptr, 0, 1, 0), QUENDRAL_ERROR_NULL);
  EXPECT_EQ(c.dst_bytes, std::vector<uint8_t>(1024, 0x77));
}

// --- Round trips ------------------------------------------------------------------------------

TEST(RoundTrips, PackedTo16BitAndBackGivesEverySample) {
  // Random packed images, their spare bits after each row's last sample random too (they
  // are not samples: packed again they come out zero), through P010, I010 and their 4:2:2
  // siblings and back.
  std::mt19937 rng(22);
  const Pair through[] = {{&kP010, &kNv12_10le40},
                          {&kI010, &kNv12_10le40},
                          {&kP210, &kNv16_10le40},
                          {&kI210, &kNv16_10le40}};
  for (const Pair& pair : through) {
    for (const int width : {1, 2, 3, 31, 32, 33, 63, 70, 301}) {
      for (const int height : {1, 2, 5}) {
        const FilledImage packed(pair.to->id, width, height, rng);
        FilledImage unpacked(pair.from->id, width, height, rng);
        FilledImage again(pair.to->id, width, height, rng);
        ASSERT_EQ(quendral_convert(&packed.image, &unpacked.image, 0, 1, 0), QUENDRAL_OK);
        ASSERT_EQ(quendral_convert(&unpacked.image, &again.image, 0, 1, 0), QUENDRAL_OK);
        for (int p = 0; p < 2; ++p) {
          const int64_t n = plane_samples(*pair.to, width, p);
          for (int64_t r = 0; r < plane_rows(*pair.to, height, p); ++r) {
            const uint8_t* in = packed.row(p, r);
            const uint8_t* out = again.row(p, r);
            for (int64_t k = 0; k < n; ++k) {
              ASSERT_EQ(qtest::read_sample(out, k), qtest::read_sample(in, k))
                  << describe(pair, width, height) << " plane " << p << " row " << r << " sample "
                  << k;
            }
            const int spare = static_cast<int>(10 * n % 8);
            if (spare != 0) {
              EXPECT_EQ(out[qtest::packed_bytes(n) - 1] >> spare, 0)
                  << describe(pair, width, height) << " plane " << p << " row " << r;
            }
          }
        }
      }
    }
  }
}

TEST(RoundTrips, EightBitToPackedAndBackGivesEveryByte) {
  std::mt19937 rng(23);
  const Pair through[] = {{&kNv12, &kNv12_10le40},
                          {&kI420, &kNv12_10le40},
                          {&kNv16, &kNv16_10le40},
                          {&kI422, &kNv16_10le40}};
  for (const Pair& pair : through) {
    for (const int width : {1, 2, 3, 31, 32, 33, 63, 70, 301}) {
      for (const int height : {1, 2, 5}) {
        const FilledImage bytes(pair.from->id, width, height, rng);
        FilledImage packed(pair.to->id, width, height, rng);
        FilledImage again(pair.from->id, width, height, rng);
        ASSERT_EQ(quendral_convert(&bytes.image, &packed.image, 0, 1, 0), QUENDRAL_OK);
        ASSERT_EQ(quendral_convert(&packed.image, &again.image, 0, 1, 0), QUENDRAL_OK);
        for (int p = 0; p < plane_count(*pair.from); ++p) {
          const int64_t n = row_bytes(*pair.from, plane_samples(*pair.from, width, p));
          for (int64_t r = 0; r < plane_rows(*pair.from, height, p); ++r) {
            const uint8_t* in = bytes.row(p, r);
            const uint8_t* out = again.row(p, r);
            ASSERT_EQ(std::vector<uint8_t>(out, out + n), std::vector<uint8_t>(in, in + n))
                << describe(pair, width, height) << " plane " << p << " row " << r;
          }
        }
      }
    }
  }
}

}  // namespace
