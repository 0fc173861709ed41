// AVX2 kernels (compiled with -mavx2).
//
// The SSSE3 method on two chunks at once: each 128-bit lane of a register holds one
// ten-byte chunk of eight samples, loaded with its own 16-byte load (chunk 3 from group
// byte 24, so that no load ends past the group). The byte shuffle puts each sample's two
// bytes into a 16-bit lane, a multiply by 64, 16, 4 or 1 moves the sample to the top ten
// bits, and a mask (16-bit output) or a shift by 8 and a pack (8-bit output) finish it.
//
// The sample itself (I010) is the top ten bits shifted down by 6. The splits gather each
// chunk U first (samples 0, 2, 4, 6, then 1, 3, 5, 7), so that a lane holds four U words
// and four V words, which 64-bit unpacks of two registers gather into U and V rows.
//
// Each step loads two groups before it stores any of their output.
#include <immintrin.h>

#include "../kernels.h"
#include "row_walker.h"

namespace {

using quendral::kGroupBytes;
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

// The order of a chunk's samples in the words of its lane.
enum class Order {
  kRow,    // as in the row
  kSplit,  // the chunk's four U samples (0, 2, 4, 6), then its four V samples (1, 3, 5, 7)
};

template <Order kOrder>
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
  // ... when the chunks of both lanes start there (chunk 3 of two groups).
  __m256i scaled_at_6(__m256i chunks) const {
    return _mm256_mullo_epi16(_mm256_shuffle_epi8(chunks, gather_at_6_), scale_);
  }
  // One chunk, at the start of the register or at its byte 6.
  __m128i scaled(__m128i chunk) const {
    return _mm_mullo_epi16(_mm_shuffle_epi8(chunk, _mm256_castsi256_si128(gather_)),
                           _mm256_castsi256_si128(scale_));
  }
  __m128i scaled_at_6(__m128i chunk) const {
    return _mm_mullo_epi16(_mm_shuffle_epi8(chunk, _mm256_castsi256_si128(gather_at_6_)),
                           _mm256_castsi256_si128(scale_));
  }
  __m256i keep_sample_bits(__m256i words) const { return _mm256_and_si256(words, sample_bits_); }

 private:
  // The lane of sample k takes chunk bytes 5k/4 and 5k/4 + 1, where the sample begins at
  // bit 2k mod 8; the two 128-bit halves shifted by `low` and `high` bytes.
  static __m256i gather(char low, char high) {
    const __m256i at = _mm256_setr_m128i(_mm_set1_epi8(low), _mm_set1_epi8(high));
    if constexpr (kOrder == Order::kRow) {
      return _mm256_add_epi8(_mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9,  //
                                              0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9),
                             at);
    }
    return _mm256_add_epi8(_mm256_setr_epi8(0, 1, 2, 3, 5, 6, 7, 8, 1, 2, 3, 4, 6, 7, 8, 9,  //
                                            0, 1, 2, 3, 5, 6, 7, 8, 1, 2, 3, 4, 6, 7, 8, 9),
                           at);
  }
  const __m256i gather_ = gather(0, 0);
  const __m256i gather_lane1_at_6_ = gather(0, 6);
  const __m256i gather_at_6_ = gather(6, 6);
  const __m256i scale_ =
      kOrder == Order::kRow
          ? _mm256_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1)
          : _mm256_setr_epi16(64, 4, 64, 4, 16, 1, 16, 1, 64, 4, 64, 4, 16, 1, 16, 1);
  const __m256i sample_bits_ = _mm256_set1_epi16(static_cast<short>(0xFFC0));
};

// The samples themselves: the top ten bits of each word, shifted down.
inline __m256i samples_of(__m256i words) { return _mm256_srli_epi16(words, 6); }
// Their top eight bits, 0 to 255, so that a pack does not saturate.
inline __m256i high_bytes(__m256i words) { return _mm256_srli_epi16(words, 8); }
inline __m128i high_bytes(__m128i words) { return _mm_srli_epi16(words, 8); }

inline __m128i load16(const uint8_t* src) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}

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
  ChunkWords<Order::kRow> words_;
};
using To16 = TwoGroups<Group16>;

class Group16lsb {
 public:
  static constexpr int kDstGroupBytes = 64;

  static Chunks load(const uint8_t* src) { return Group16::load(src); }
  template <class Out>
  void store(const Chunks& c, Out& out) const {
    out.put(samples_of(words_.scaled(c.first)));
    out.put(samples_of(words_.scaled_lane1_at_6(c.second)));
  }

 private:
  ChunkWords<Order::kRow> words_;
};
using To16lsb = TwoGroups<Group16lsb>;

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
  ChunkWords<Order::kRow> words_;
};
using To8 = TwoGroups<Group8>;

// A chroma group, loaded as Group8 loads it: the first register holds U and V samples 0
// to 3 and 8 to 11, the second 4 to 7 and 12 to 15.
class GroupSplit16lsb {
 public:
  static constexpr int kDstGroupBytes = 32;  // of each row

  static Chunks load(const uint8_t* src) { return Group8::load(src); }
  template <class Out>
  void store(const Chunks& c, Out& out) const {
    const __m256i first = samples_of(words_.scaled(c.first));
    const __m256i second = samples_of(words_.scaled_lane1_at_6(c.second));
    out.u.put(_mm256_unpacklo_epi64(first, second));
    out.v.put(_mm256_unpackhi_epi64(first, second));
  }

 private:
  ChunkWords<Order::kSplit> words_;
};
using Split16lsb = TwoGroups<GroupSplit16lsb>;

// Two chroma groups with the same chunk of each in the two lanes of a register, so that
// the unpacks and the pack gather each group's U (or V) bytes in its own lane.
class Split8 {
 public:
  static constexpr int kWideGroups = 2;
  static constexpr int kDstGroupBytes = 16;  // of each row

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const uint8_t* next = src + kGroupBytes;
    const __m256i c0 = load_lanes(src, next), c1 = load_lanes(src + 10, next + 10);
    const __m256i c2 = load_lanes(src + 20, next + 20), c3 = load_lanes(src + 24, next + 24);
    const __m256i s0 = high_bytes(words_.scaled(c0)), s1 = high_bytes(words_.scaled(c1));
    const __m256i s2 = high_bytes(words_.scaled(c2)), s3 = high_bytes(words_.scaled_at_6(c3));
    out.u.put(_mm256_packus_epi16(_mm256_unpacklo_epi64(s0, s1), _mm256_unpacklo_epi64(s2, s3)));
    out.v.put(_mm256_packus_epi16(_mm256_unpackhi_epi64(s0, s1), _mm256_unpackhi_epi64(s2, s3)));
  }
  // One group, in 128-bit registers.
  template <class Out>
  void one(const uint8_t* src, Out& out) const {
    const __m128i c0 = load16(src), c1 = load16(src + 10), c2 = load16(src + 20);
    const __m128i c3 = load16(src + 24);
    const __m128i s0 = high_bytes(words_.scaled(c0)), s1 = high_bytes(words_.scaled(c1));
    const __m128i s2 = high_bytes(words_.scaled(c2)), s3 = high_bytes(words_.scaled_at_6(c3));
    out.u.put(_mm_packus_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpacklo_epi64(s2, s3)));
    out.v.put(_mm_packus_epi16(_mm_unpackhi_epi64(s0, s1), _mm_unpackhi_epi64(s2, s3)));
  }

 private:
  ChunkWords<Order::kSplit> words_;
};

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::convert_split;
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

void convert10to16lsb_avx2(const uint8_t* src, uint8_t* dst, int width, int rows,
                           ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To16lsb(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_avx2_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                     ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To16lsb(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_split_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split16lsb(), src, dst_u, dst_v, width);
}

void convert10to16lsb_split_avx2_streaming(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                           int width) {
  convert_split<Streaming>(Split16lsb(), src, dst_u, dst_v, width);
}

void convert10to8_split_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split8(), src, dst_u, dst_v, width);
}

void convert10to8_split_avx2_streaming(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                       int width) {
  convert_split<Streaming>(Split8(), src, dst_u, dst_v, width);
}

}  // extern "C"
