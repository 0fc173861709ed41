// AVX2 kernels (compiled with -mavx2).
//
// The SSSE3 method on two chunks at once: each 128-bit lane of a register holds one
// ten-byte chunk of eight samples, loaded with its own 16-byte load (chunk 3 from group
// byte 24, so that no load ends past the group). The byte shuffle puts each sample's two
// bytes into a 16-bit lane, a multiply by 64, 16, 4 or 1 moves the sample to the top ten
// bits, and a mask (16-bit output) or a shift by 8 and a pack (8-bit output) finish it.
//
// Each step loads two groups before it stores either (TwoGroups).
#include <immintrin.h>

#include "../kernels.h"
#include "row_walker.h"

namespace {

using quendral::x86::TwoGroups;

// The 16 bytes at `low` in lane 0 and the 16 bytes at `high` in lane 1.
inline __m256i load_lanes(const uint8_t* low, const uint8_t* high) {
  const __m128i lane0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i lane1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lane0), lane1, 1);
}

// One group's four chunks, two to a register.
struct Chunks {
  __m256i first, second;
};

class ChunkWords {
 public:
  // Each sample of the chunks, as sample x 64 plus the bits of the next sample above it.
  __m256i scaled(__m256i chunks) const {
    return _mm256_mullo_epi16(_mm256_shuffle_epi8(chunks, gather_), scale_);
  }
  // The same when the chunk in lane 1 starts at byte 6 of the lane (chunk 3).
  __m256i scaled_lane1_at_6(__m256i chunks) const {
    return _mm256_mullo_epi16(_mm256_shuffle_epi8(chunks, gather_lane1_at_6_), scale_);
  }
  __m256i keep_sample_bits(__m256i words) const { return _mm256_and_si256(words, sample_bits_); }

 private:
  // Lane k of each 128-bit half takes chunk bytes 5k/4 and 5k/4 + 1.
  const __m256i gather_ = _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9,  //
                                           0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
  const __m256i gather_lane1_at_6_ =
      _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9,  //
                       6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 12, 13, 13, 14, 14, 15);
  const __m256i scale_ = _mm256_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1);
  const __m256i sample_bits_ = _mm256_set1_epi16(static_cast<short>(0xFFC0));
};

class Group16 {
 public:
  static constexpr int kDstGroupBytes = 64;

  // Chunks 0 and 1 (samples 0 to 15), then chunks 2 and 3 (samples 16 to 31).
  static Chunks load(const uint8_t* src) {
    return {load_lanes(src, src + 10), load_lanes(src + 20, src + 24)};
  }
  template <class Out>
  void store(const Chunks& c, Out& out) const {
    out.put(words_.keep_sample_bits(words_.scaled(c.first)));
    out.put(words_.keep_sample_bits(words_.scaled_lane1_at_6(c.second)));
  }

 private:
  ChunkWords words_;
};
using To16 = TwoGroups<Group16>;

class Group8 {
 public:
  static constexpr int kDstGroupBytes = 32;

  // Chunks 0 and 2, then chunks 1 and 3: the pack works within each 128-bit half, so
  // this order puts samples 0 to 15 in the low half and 16 to 31 in the high one.
  static Chunks load(const uint8_t* src) {
    return {load_lanes(src, src + 20), load_lanes(src + 10, src + 24)};
  }
  template <class Out>
  void store(const Chunks& c, Out& out) const {
    // The high byte of each word is the top eight of the sample's ten bits: 0 to 255
    // after the shift, so the pack does not saturate.
    const __m256i even = _mm256_srli_epi16(words_.scaled(c.first), 8);
    const __m256i odd = _mm256_srli_epi16(words_.scaled_lane1_at_6(c.second), 8);
    out.put(_mm256_packus_epi16(even, odd));
  }

 private:
  ChunkWords words_;
};
using To8 = TwoGroups<Group8>;

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::OrdinaryStores;
using Streaming = quendral::x86::StreamingStores<quendral::x86::Sse>;

void convert10to16_avx2(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                        ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx2(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                       ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16_avx2_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                  ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx2_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                 ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

}  // extern "C"
