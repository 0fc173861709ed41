// SSSE3 packing kernels (compiled with -mssse3): 32 samples into a group of 40 bytes.
//
// A group is four chunks of eight samples, ten packed bytes each. Every source form first
// becomes a chunk's eight ten-bit samples in 16-bit lanes; then one multiply-add joins
// each pair of lanes into a 20-bit dword (s0 + s1 x 1024, or for bytes b0 x 4 + b1 x 4096,
// which also makes each byte a sample), one 32 x 32-bit multiply moves each even dword up
// by 12 bits beside its odd neighbour, and a 64-bit shift down by 12 leaves each quadword
// holding its four samples in bits 0 to 39. Byte shuffles take the five bytes of each
// quadword to their place in the group's 40 bytes, stored as 16, 16 and 8 bytes.
#include <tmmintrin.h>

#include "../kernels.h"

namespace {

using quendral::kGroupBytes;
using quendral::kGroupSamples;

inline __m128i load16(const uint8_t* src) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}
inline void store16(uint8_t* dst, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

// The four chunks of a group, each eight samples (or bytes) in 16-bit lanes.
struct Chunks {
  __m128i chunk[4];
};

class Packer {
 public:
  // Chunks of ten-bit samples, or (bytes_as_samples) of bytes to be multiplied by 4.
  void store(const Chunks& c, bool bytes_as_samples, uint8_t* dst) const {
    const __m128i pair = bytes_as_samples ? pair_bytes_ : pair_samples_;
    const __m128i q0 = quads(c.chunk[0], pair), q1 = quads(c.chunk[1], pair);
    const __m128i q2 = quads(c.chunk[2], pair), q3 = quads(c.chunk[3], pair);
    store16(dst, _mm_or_si128(_mm_shuffle_epi8(q0, first_0_), _mm_shuffle_epi8(q1, first_1_)));
    store16(dst + 16, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(q1, second_1_),
                                                _mm_shuffle_epi8(q2, second_2_)),
                                   _mm_shuffle_epi8(q3, second_3_)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 32), _mm_shuffle_epi8(q3, third_3_));
  }

 private:
  // Eight samples into two quadwords of four samples each, bits 0 to 39.
  __m128i quads(__m128i samples, __m128i pair) const {
    const __m128i pairs = _mm_madd_epi16(samples, pair);
    const __m128i joined =
        _mm_or_si128(_mm_mul_epu32(pairs, even_up_12_), _mm_and_si128(pairs, odd_dwords_));
    return _mm_srli_epi64(joined, 12);
  }
  const __m128i pair_samples_ = _mm_set1_epi32(1 | 1024 << 16);
  const __m128i pair_bytes_ = _mm_set1_epi32(4 | 4096 << 16);
  const __m128i even_up_12_ = _mm_set1_epi32(4096);
  const __m128i odd_dwords_ = _mm_set_epi32(-1, 0, -1, 0);
  // Quadword bytes 0..4 and 8..12 of chunk k go to group bytes 10k .. 10k + 9: group
  // bytes 0..15 take chunk 0 and chunk 1's first six, 16..31 chunk 1's last four, chunk 2
  // and chunk 3's first two, 32..39 chunk 3's last eight.
  const __m128i first_0_ = _mm_setr_epi8(0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1);
  const __m128i first_1_ = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 8);
  const __m128i second_1_ =
      _mm_setr_epi8(9, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i second_2_ = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1);
  const __m128i second_3_ =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1);
  const __m128i third_3_ = _mm_setr_epi8(2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1);
};

// The source forms: a group's chunks from its source bytes, all loaded first.
class From16Msb {  // words of sample << 6: the top ten bits
 public:
  static constexpr int kSrcGroupBytes = 64;
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* src) const {
    const __m128i w0 = load16(src), w1 = load16(src + 16), w2 = load16(src + 32);
    const __m128i w3 = load16(src + 48);
    return {{_mm_srli_epi16(w0, 6), _mm_srli_epi16(w1, 6), _mm_srli_epi16(w2, 6),
             _mm_srli_epi16(w3, 6)}};
  }
};

class From16Lsb {  // words of the sample: the low ten bits
 public:
  static constexpr int kSrcGroupBytes = 64;
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* src) const {
    const __m128i w0 = load16(src), w1 = load16(src + 16), w2 = load16(src + 32);
    const __m128i w3 = load16(src + 48);
    return {{_mm_and_si128(w0, low_10_), _mm_and_si128(w1, low_10_), _mm_and_si128(w2, low_10_),
             _mm_and_si128(w3, low_10_)}};
  }

 private:
  const __m128i low_10_ = _mm_set1_epi16(0x3FF);
};

class From8 {  // bytes, each widened to a 16-bit lane
 public:
  static constexpr int kSrcGroupBytes = 32;
  static constexpr bool kBytes = true;
  Chunks chunks(const uint8_t* src) const {
    const __m128i b0 = load16(src), b1 = load16(src + 16);
    const __m128i zero = _mm_setzero_si128();
    return {{_mm_unpacklo_epi8(b0, zero), _mm_unpackhi_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero),
             _mm_unpackhi_epi8(b1, zero)}};
  }
};

// The merges: a chroma group's 16 U and 16 V samples, interleaved U, V, U, V.
class From16LsbMerge {
 public:
  static constexpr int kSrcGroupBytes = 32;  // of each row
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* src_u, const uint8_t* src_v) const {
    const __m128i u0 = load16(src_u), u1 = load16(src_u + 16);
    const __m128i v0 = load16(src_v), v1 = load16(src_v + 16);
    return {{low_10(_mm_unpacklo_epi16(u0, v0)), low_10(_mm_unpackhi_epi16(u0, v0)),
             low_10(_mm_unpacklo_epi16(u1, v1)), low_10(_mm_unpackhi_epi16(u1, v1))}};
  }

 private:
  __m128i low_10(__m128i words) const { return _mm_and_si128(words, low_10_); }
  const __m128i low_10_ = _mm_set1_epi16(0x3FF);
};

class From8Merge {
 public:
  static constexpr int kSrcGroupBytes = 16;  // of each row
  static constexpr bool kBytes = true;
  Chunks chunks(const uint8_t* src_u, const uint8_t* src_v) const {
    const __m128i u = load16(src_u), v = load16(src_v);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(u, v), high = _mm_unpackhi_epi8(u, v);
    return {{_mm_unpacklo_epi8(low, zero), _mm_unpackhi_epi8(low, zero),
             _mm_unpacklo_epi8(high, zero), _mm_unpackhi_epi8(high, zero)}};
  }
};

template <class From>
inline void pack_rows(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                      ptrdiff_t dst_skip) {
  const From from;
  const Packer packer;
  for (;;) {
    for (int left = width; left > 0; left -= kGroupSamples) {
      packer.store(from.chunks(src), From::kBytes, dst);
      src += From::kSrcGroupBytes;
      dst += kGroupBytes;
    }
    if (--rows <= 0) break;
    src += src_skip;
    dst += dst_skip;
  }
}

template <class From>
inline void pack_merge(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst, int width) {
  const From from;
  const Packer packer;
  for (int left = width; left > 0; left -= kGroupSamples) {
    packer.store(from.chunks(src_u, src_v), From::kBytes, dst);
    src_u += From::kSrcGroupBytes;
    src_v += From::kSrcGroupBytes;
    dst += kGroupBytes;
  }
}

}  // namespace

extern "C" {

void convert16msbto10_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows,
                            ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<From16Msb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows,
                            ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<From16Lsb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert8to10_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                        ptrdiff_t dst_skip) {
  pack_rows<From8>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_merge_ssse3(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                                  int width) {
  pack_merge<From16LsbMerge>(src_u, src_v, dst, width);
}

void convert8to10_merge_ssse3(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst, int width) {
  pack_merge<From8Merge>(src_u, src_v, dst, width);
}

}  // extern "C"
