// SSSE3 kernels (compiled with -mssse3).
//
// A group is four chunks of ten bytes, eight samples each. One byte shuffle puts the two
// bytes that hold each sample of a chunk into a 16-bit lane, low byte first; the sample
// then sits at bit 0, 2, 4 or 6 of the lane, and one multiply by 64, 16, 4 or 1 moves it
// to the top ten bits, where the 16-bit output wants it and where the lane's high byte is
// the 8-bit output. The bytes of the next sample that come along fall off the top or are
// masked off at the bottom.
//
// Every load takes 16 bytes inside the group: chunks 0 to 2 are loaded from their own
// start, chunk 3 from byte 24, so that the load ends with the group's last byte.
#include <tmmintrin.h>

#include "../kernels.h"
#include "row_walker.h"

namespace {

template <bool kStream>
inline void store16(uint8_t* dst, __m128i v) {
  if (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  }
}

inline __m128i load16(const uint8_t* src) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}

// The shuffle, multiply and mask shared by both output formats.
class ChunkWords {
 public:
  // Each sample of a chunk starting `offset` bytes into `bytes`, as sample x 64 plus the
  // bits of the next sample above it (only the top ten bits are the sample's).
  // kOffset is 0, or 6 for chunk 3 loaded from group byte 24.
  template <int kOffset>
  __m128i scaled(__m128i bytes) const {
    static_assert(kOffset == 0 || kOffset == 6, "chunks start at byte 0 or 6 of a load");
    const __m128i gather = kOffset == 0 ? gather_ : gather_at_6_;
    return _mm_mullo_epi16(_mm_shuffle_epi8(bytes, gather), scale_);
  }
  __m128i keep_sample_bits(__m128i words) const { return _mm_and_si128(words, sample_bits_); }

 private:
  // Lane k takes chunk bytes 5k/4 and 5k/4 + 1.
  const __m128i gather_ = _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
  const __m128i gather_at_6_ =
      _mm_setr_epi8(6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 12, 13, 13, 14, 14, 15);
  const __m128i scale_ = _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1);
  const __m128i sample_bits_ = _mm_set1_epi16(static_cast<short>(0xFFC0));
};

template <bool kStream>
class To16 {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 64;
  static constexpr int kStoreAlignment = 16;

  void one(const uint8_t* src, uint8_t* dst) const {
    const __m128i c0 = load16(src), c1 = load16(src + 10), c2 = load16(src + 20);
    const __m128i c3 = load16(src + 24);
    store16<kStream>(dst, words_.keep_sample_bits(words_.scaled<0>(c0)));
    store16<kStream>(dst + 16, words_.keep_sample_bits(words_.scaled<0>(c1)));
    store16<kStream>(dst + 32, words_.keep_sample_bits(words_.scaled<0>(c2)));
    store16<kStream>(dst + 48, words_.keep_sample_bits(words_.scaled<6>(c3)));
  }
  void wide(const uint8_t* src, uint8_t* dst) const { one(src, dst); }

 private:
  ChunkWords words_;
};

template <bool kStream>
class To8 {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 32;
  static constexpr int kStoreAlignment = 16;

  void one(const uint8_t* src, uint8_t* dst) const {
    const __m128i c0 = load16(src), c1 = load16(src + 10), c2 = load16(src + 20);
    const __m128i c3 = load16(src + 24);
    store16<kStream>(
        dst, _mm_packus_epi16(high_bytes(words_.scaled<0>(c0)), high_bytes(words_.scaled<0>(c1))));
    store16<kStream>(dst + 16, _mm_packus_epi16(high_bytes(words_.scaled<0>(c2)),
                                                high_bytes(words_.scaled<6>(c3))));
  }
  void wide(const uint8_t* src, uint8_t* dst) const { one(src, dst); }

 private:
  // The top eight of the sample's ten bits, 0 to 255, so the pack does not saturate.
  static __m128i high_bytes(__m128i words) { return _mm_srli_epi16(words, 8); }
  ChunkWords words_;
};

}  // namespace

extern "C" {

void convert10to16_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                         ptrdiff_t dst_skip) {
  quendral::x86::convert_rows(To16<false>(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16_ssse3_stream(const uint8_t* src, uint8_t* dst, int width, int rows,
                                ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  quendral::x86::convert_rows_streaming(To16<true>(), To16<false>(), src, dst, width, rows,
                                        src_skip, dst_skip);
}

void convert10to8_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                        ptrdiff_t dst_skip) {
  quendral::x86::convert_rows(To8<false>(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_ssse3_stream(const uint8_t* src, uint8_t* dst, int width, int rows,
                               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  quendral::x86::convert_rows_streaming(To8<true>(), To8<false>(), src, dst, width, rows, src_skip,
                                        dst_skip);
}

}  // extern "C"
