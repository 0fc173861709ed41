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

inline __m128i load16(const uint8_t* src) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
}

// A group's 32 samples, eight to a register in chunk order, each as sample x 64 plus the
// bits of the next sample above it (only the top ten bits are the sample's).
struct Words {
  __m128i chunk[4];
};

// The loads, shuffle and multiply shared by both output formats.
class GroupWords {
 public:
  // All four chunks are loaded before anything is computed.
  Words scaled(const uint8_t* group) const {
    const __m128i c0 = load16(group), c1 = load16(group + 10), c2 = load16(group + 20);
    const __m128i c3 = load16(group + 24);
    return {{scale(c0, gather_), scale(c1, gather_), scale(c2, gather_), scale(c3, gather_at_6_)}};
  }
  __m128i keep_sample_bits(__m128i words) const { return _mm_and_si128(words, sample_bits_); }

 private:
  __m128i scale(__m128i bytes, __m128i gather) const {
    return _mm_mullo_epi16(_mm_shuffle_epi8(bytes, gather), scale_);
  }
  // Lane k takes chunk bytes 5k/4 and 5k/4 + 1; chunk 3, loaded from group byte 24,
  // starts at byte 6 of its load.
  const __m128i gather_ = _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
  const __m128i gather_at_6_ =
      _mm_setr_epi8(6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 12, 13, 13, 14, 14, 15);
  const __m128i scale_ = _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1);
  const __m128i sample_bits_ = _mm_set1_epi16(static_cast<short>(0xFFC0));
};

// One group per step: SSSE3 gains nothing from more groups in flight.
class To16 {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 64;

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Words w = words_.scaled(src);
    out.put(words_.keep_sample_bits(w.chunk[0]));
    out.put(words_.keep_sample_bits(w.chunk[1]));
    out.put(words_.keep_sample_bits(w.chunk[2]));
    out.put(words_.keep_sample_bits(w.chunk[3]));
  }

 private:
  GroupWords words_;
};

class To8 {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 32;

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Words w = words_.scaled(src);
    out.put(_mm_packus_epi16(high_bytes(w.chunk[0]), high_bytes(w.chunk[1])));
    out.put(_mm_packus_epi16(high_bytes(w.chunk[2]), high_bytes(w.chunk[3])));
  }

 private:
  // The top eight of the sample's ten bits, 0 to 255, so the pack does not saturate.
  static __m128i high_bytes(__m128i words) { return _mm_srli_epi16(words, 8); }
  GroupWords words_;
};

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::OrdinaryStores;
using Streaming = quendral::x86::StreamingStores<quendral::x86::Sse>;

void convert10to16_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                         ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                        ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16_ssse3_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_ssse3_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                  ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

}  // extern "C"
