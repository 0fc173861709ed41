// AVX2 packing kernels (compiled with -mavx2): two groups a step, one in each 128-bit lane.
//
// The arithmetic is the SSSE3 kernels' (pack_ssse3.cc), lane by lane: a group's four
// chunks of eight ten-bit samples in 16-bit lanes, a multiply-add joining pairs into
// 20-bit dwords, a 32 x 32-bit multiply and a 64-bit shift joining those into quadwords of
// four samples, and byte shuffles placing each quadword's five bytes. Each register holds
// the same chunk of two groups (the first group in the low lane), so no byte crosses a
// lane; a row's odd last group is loaded into both lanes and only the low lane stored.
//
// Two groups are 80 bytes of output, five SSE registers, which go through the row
// walker's store policies (row_walker.h): ordinary stores, or (from 16-bit sources, where
// they pay) streaming ones realigned to any destination. A row's odd last group is stored
// on its own, with ordinary stores, and ends the streamed run.
#include <immintrin.h>

#include "../kernels.h"
#include "row_walker.h"

namespace {

using quendral::kGroupBytes;
using quendral::kGroupSamples;

inline __m128i load16(const uint8_t* src) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}
inline void store16(uint8_t* dst, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

// 16 bytes at `first` in the low lane and at `second` in the high lane.
inline __m256i load_lanes(const uint8_t* first, const uint8_t* second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(first)), load16(second), 1);
}

// The four chunks of two groups, each eight samples (or bytes) of a group per lane.
struct Chunks {
  __m256i chunk[4];
};

// A group's 40 bytes in each lane: bytes 0..15 in `first`, 16..31 in `second`, 32..39 in
// the low half of `third`.
struct Packed {
  __m256i first, second, third;
};

class Packer {
 public:
  // Both lanes' groups, one after the other, as five SSE registers to `out`.
  template <class Out>
  void put_two(const Chunks& c, bool bytes_as_samples, Out& out) const {
    const Packed p = pack(c, bytes_as_samples);
    const __m128i first_b = _mm256_extracti128_si256(p.first, 1);
    const __m128i second_b = _mm256_extracti128_si256(p.second, 1);
    const __m128i third_b = _mm256_extracti128_si256(p.third, 1);
    out.put(_mm256_castsi256_si128(p.first));
    out.put(_mm256_castsi256_si128(p.second));
    out.put(_mm_unpacklo_epi64(_mm256_castsi256_si128(p.third), first_b));  // 32..39, 40..47
    out.put(_mm_alignr_epi8(second_b, first_b, 8));                         // 48..63
    out.put(_mm_alignr_epi8(third_b, second_b, 8));                         // 64..79
  }
  // The low lane's group to `dst`, with ordinary stores.
  void store_one(const Chunks& c, bool bytes_as_samples, uint8_t* dst) const {
    const Packed p = pack(c, bytes_as_samples);
    store16(dst, _mm256_castsi256_si128(p.first));
    store16(dst + 16, _mm256_castsi256_si128(p.second));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 32), _mm256_castsi256_si128(p.third));
  }

 private:
  Packed pack(const Chunks& c, bool bytes_as_samples) const {
    const __m256i pair = bytes_as_samples ? pair_bytes_ : pair_samples_;
    const __m256i q0 = quads(c.chunk[0], pair), q1 = quads(c.chunk[1], pair);
    const __m256i q2 = quads(c.chunk[2], pair), q3 = quads(c.chunk[3], pair);
    const __m256i first =
        _mm256_or_si256(_mm256_shuffle_epi8(q0, first_0_), _mm256_shuffle_epi8(q1, first_1_));
    const __m256i second = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(q1, second_1_), _mm256_shuffle_epi8(q2, second_2_)),
        _mm256_shuffle_epi8(q3, second_3_));
    return {first, second, _mm256_shuffle_epi8(q3, third_3_)};
  }
  __m256i quads(__m256i samples, __m256i pair) const {
    const __m256i pairs = _mm256_madd_epi16(samples, pair);
    const __m256i joined =
        _mm256_or_si256(_mm256_mul_epu32(pairs, even_up_12_), _mm256_and_si256(pairs, odd_dwords_));
    return _mm256_srli_epi64(joined, 12);
  }
  static __m256i both_lanes(__m128i v) { return _mm256_broadcastsi128_si256(v); }
  const __m256i pair_samples_ = _mm256_set1_epi32(1 | 1024 << 16);
  const __m256i pair_bytes_ = _mm256_set1_epi32(4 | 4096 << 16);
  const __m256i even_up_12_ = _mm256_set1_epi32(4096);
  const __m256i odd_dwords_ = _mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
  // The SSSE3 kernels' shuffles, in both lanes.
  const __m256i first_0_ =
      both_lanes(_mm_setr_epi8(0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1));
  const __m256i first_1_ =
      both_lanes(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 8));
  const __m256i second_1_ =
      both_lanes(_mm_setr_epi8(9, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i second_2_ =
      both_lanes(_mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1));
  const __m256i second_3_ =
      both_lanes(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1));
  const __m256i third_3_ =
      both_lanes(_mm_setr_epi8(2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1));
};

// The source forms: the chunks of the groups at `a` (low lane) and `b` (high lane), all
// loaded first; b == a for a single group.
class From16Msb {  // words of sample << 6: the top ten bits
 public:
  static constexpr int kSrcGroupBytes = 64;
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* a, const uint8_t* b) const {
    const __m256i w0 = load_lanes(a, b), w1 = load_lanes(a + 16, b + 16);
    const __m256i w2 = load_lanes(a + 32, b + 32), w3 = load_lanes(a + 48, b + 48);
    return {{_mm256_srli_epi16(w0, 6), _mm256_srli_epi16(w1, 6), _mm256_srli_epi16(w2, 6),
             _mm256_srli_epi16(w3, 6)}};
  }
};

class From16Lsb {  // words of the sample: the low ten bits
 public:
  static constexpr int kSrcGroupBytes = 64;
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* a, const uint8_t* b) const {
    const __m256i w0 = load_lanes(a, b), w1 = load_lanes(a + 16, b + 16);
    const __m256i w2 = load_lanes(a + 32, b + 32), w3 = load_lanes(a + 48, b + 48);
    return {{low_10(w0), low_10(w1), low_10(w2), low_10(w3)}};
  }

 private:
  __m256i low_10(__m256i words) const { return _mm256_and_si256(words, low_10_); }
  const __m256i low_10_ = _mm256_set1_epi16(0x3FF);
};

class From8 {  // bytes, each widened to a 16-bit lane
 public:
  static constexpr int kSrcGroupBytes = 32;
  static constexpr bool kBytes = true;
  Chunks chunks(const uint8_t* a, const uint8_t* b) const {
    const __m256i b0 = load_lanes(a, b), b1 = load_lanes(a + 16, b + 16);
    const __m256i zero = _mm256_setzero_si256();
    return {{_mm256_unpacklo_epi8(b0, zero), _mm256_unpackhi_epi8(b0, zero),
             _mm256_unpacklo_epi8(b1, zero), _mm256_unpackhi_epi8(b1, zero)}};
  }
};

// The merges: the U rows' and V rows' samples of the groups at `a` and `b` (offsets into
// both rows), interleaved U, V, U, V.
class From16LsbMerge {
 public:
  static constexpr int kSrcGroupBytes = 32;  // of each row
  static constexpr bool kBytes = false;
  Chunks chunks(const uint8_t* u, const uint8_t* v, ptrdiff_t a, ptrdiff_t b) const {
    const __m256i u0 = load_lanes(u + a, u + b), u1 = load_lanes(u + a + 16, u + b + 16);
    const __m256i v0 = load_lanes(v + a, v + b), v1 = load_lanes(v + a + 16, v + b + 16);
    return {{low_10(_mm256_unpacklo_epi16(u0, v0)), low_10(_mm256_unpackhi_epi16(u0, v0)),
             low_10(_mm256_unpacklo_epi16(u1, v1)), low_10(_mm256_unpackhi_epi16(u1, v1))}};
  }

 private:
  __m256i low_10(__m256i words) const { return _mm256_and_si256(words, low_10_); }
  const __m256i low_10_ = _mm256_set1_epi16(0x3FF);
};

class From8Merge {
 public:
  static constexpr int kSrcGroupBytes = 16;  // of each row
  static constexpr bool kBytes = true;
  Chunks chunks(const uint8_t* u, const uint8_t* v, ptrdiff_t a, ptrdiff_t b) const {
    const __m256i us = load_lanes(u + a, u + b), vs = load_lanes(v + a, v + b);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(us, vs), high = _mm256_unpackhi_epi8(us, vs);
    return {{_mm256_unpacklo_epi8(low, zero), _mm256_unpackhi_epi8(low, zero),
             _mm256_unpacklo_epi8(high, zero), _mm256_unpackhi_epi8(high, zero)}};
  }
};

// The rows kernel around a source form and a store policy made on `dst`. `dst` follows
// the policy's position, for the odd last groups stored beside it.
template <class Out, class From>
inline void pack_rows(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                      ptrdiff_t dst_skip) {
  const From from;
  const Packer packer;
  constexpr int kSrc = From::kSrcGroupBytes;
  Out out(dst);
  for (;;) {
    int groups = width / kGroupSamples;
    for (; groups >= 2; groups -= 2) {
      packer.put_two(from.chunks(src, src + kSrc), From::kBytes, out);
      src += 2 * kSrc;
      dst += 2 * kGroupBytes;
    }
    if (groups > 0) {
      out.finish();
      packer.store_one(from.chunks(src, src), From::kBytes, dst);
      out.skip(kGroupBytes);
      src += kSrc;
      dst += kGroupBytes;
    }
    if (--rows <= 0) break;
    src += src_skip;
    dst += dst_skip;
    out.skip(dst_skip);
  }
  out.finish();
}

template <class Out, class From>
inline void pack_merge(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst, int width) {
  const From from;
  const Packer packer;
  constexpr int kSrc = From::kSrcGroupBytes;
  Out out(dst);
  int groups = width / kGroupSamples;
  ptrdiff_t at = 0;
  for (; groups >= 2; groups -= 2) {
    packer.put_two(from.chunks(src_u, src_v, at, at + kSrc), From::kBytes, out);
    at += 2 * kSrc;
    dst += 2 * kGroupBytes;
  }
  out.finish();
  if (groups > 0) packer.store_one(from.chunks(src_u, src_v, at, at), From::kBytes, dst);
}

}  // namespace

extern "C" {

using quendral::x86::OrdinaryStores;
using Streaming = quendral::x86::StreamingStores<quendral::x86::Sse>;

void convert16msbto10_avx2(const uint8_t* src, uint8_t* dst, int width, int rows,
                           ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<OrdinaryStores, From16Msb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_avx2(const uint8_t* src, uint8_t* dst, int width, int rows,
                           ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<OrdinaryStores, From16Lsb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert8to10_avx2(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                       ptrdiff_t dst_skip) {
  pack_rows<OrdinaryStores, From8>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_merge_avx2(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                                 int width) {
  pack_merge<OrdinaryStores, From16LsbMerge>(src_u, src_v, dst, width);
}

void convert8to10_merge_avx2(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst, int width) {
  pack_merge<OrdinaryStores, From8Merge>(src_u, src_v, dst, width);
}

// Streaming only from 16-bit sources: from bytes it ran 0.91-0.97x as fast as ordinary
// stores at 4K (tight rows, medians of calls alternating between the two), from words
// 1.03-1.17x.
void convert16msbto10_avx2_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                     ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<Streaming, From16Msb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_avx2_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                     ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  pack_rows<Streaming, From16Lsb>(src, dst, width, rows, src_skip, dst_skip);
}

void convert16lsbto10_merge_avx2_streaming(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                                           int width) {
  pack_merge<Streaming, From16LsbMerge>(src_u, src_v, dst, width);
}

}  // extern "C"
