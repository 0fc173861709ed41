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
//
// The sample itself (16-bit words, I010) is the top ten bits shifted down by 6, which also
// drops the bits of the sample below. The splits gather a chunk's samples U first
// (samples 0, 2, 4, 6, then 1, 3, 5, 7), so that one register holds four U and four V
// words and 64-bit unpacks of two registers make whole U and V rows.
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

// The order of a chunk's samples in the words of its register.
enum class Order {
  kRow,    // as in the row
  kSplit,  // the chunk's four U samples (0, 2, 4, 6), then its four V samples (1, 3, 5, 7)
};

// The loads, shuffle and multiply shared by every output format.
template <Order kOrder>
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
  // The lane of sample k takes chunk bytes 5k/4 and 5k/4 + 1, where the sample begins at
  // bit 2k mod 8; chunk 3, loaded from group byte 24, starts at byte 6 of its load.
  static __m128i gather(int at) {
    const char a = static_cast<char>(at);
    if constexpr (kOrder == Order::kRow) {
      return _mm_add_epi8(_mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9),
                          _mm_set1_epi8(a));
    }
    return _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 8, 1, 2, 3, 4, 6, 7, 8, 9),
                        _mm_set1_epi8(a));
  }
  const __m128i gather_ = gather(0);
  const __m128i gather_at_6_ = gather(6);
  const __m128i scale_ = kOrder == Order::kRow ? _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1)
                                               : _mm_setr_epi16(64, 4, 64, 4, 16, 1, 16, 1);
  const __m128i sample_bits_ = _mm_set1_epi16(static_cast<short>(0xFFC0));
};

// The samples themselves: the top ten bits of each word, shifted down.
inline __m128i samples_of(__m128i words) { return _mm_srli_epi16(words, 6); }
// Their top eight bits, 0 to 255, so that a pack does not saturate.
inline __m128i high_bytes(__m128i words) { return _mm_srli_epi16(words, 8); }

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
  GroupWords<Order::kRow> words_;
};

class To16lsb {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 64;

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Words w = words_.scaled(src);
    out.put(samples_of(w.chunk[0]));
    out.put(samples_of(w.chunk[1]));
    out.put(samples_of(w.chunk[2]));
    out.put(samples_of(w.chunk[3]));
  }

 private:
  GroupWords<Order::kRow> words_;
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
  GroupWords<Order::kRow> words_;
};

// A chroma group: U samples 0 to 15 are the low halves of the four registers, V samples
// 0 to 15 their high halves.
class Split16lsb {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 32;  // of each row

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Words w = words_.scaled(src);
    const __m128i c0 = samples_of(w.chunk[0]), c1 = samples_of(w.chunk[1]);
    const __m128i c2 = samples_of(w.chunk[2]), c3 = samples_of(w.chunk[3]);
    out.u.put(_mm_unpacklo_epi64(c0, c1));
    out.u.put(_mm_unpacklo_epi64(c2, c3));
    out.v.put(_mm_unpackhi_epi64(c0, c1));
    out.v.put(_mm_unpackhi_epi64(c2, c3));
  }

 private:
  GroupWords<Order::kSplit> words_;
};

class Split8 {
 public:
  static constexpr int kWideGroups = 1;
  static constexpr int kDstGroupBytes = 16;  // of each row

  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Words w = words_.scaled(src);
    const __m128i c0 = high_bytes(w.chunk[0]), c1 = high_bytes(w.chunk[1]);
    const __m128i c2 = high_bytes(w.chunk[2]), c3 = high_bytes(w.chunk[3]);
    out.u.put(_mm_packus_epi16(_mm_unpacklo_epi64(c0, c1), _mm_unpacklo_epi64(c2, c3)));
    out.v.put(_mm_packus_epi16(_mm_unpackhi_epi64(c0, c1), _mm_unpackhi_epi64(c2, c3)));
  }

 private:
  GroupWords<Order::kSplit> words_;
};

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::convert_split;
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

void convert10to16lsb_ssse3(const uint8_t* src, uint8_t* dst, int width, int rows,
                            ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To16lsb(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_ssse3_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                      ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To16lsb(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_split_ssse3(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split16lsb(), src, dst_u, dst_v, width);
}

void convert10to16lsb_split_ssse3_streaming(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                            int width) {
  convert_split<Streaming>(Split16lsb(), src, dst_u, dst_v, width);
}

void convert10to8_split_ssse3(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split8(), src, dst_u, dst_v, width);
}

void convert10to8_split_ssse3_streaming(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                        int width) {
  convert_split<Streaming>(Split8(), src, dst_u, dst_v, width);
}

}  // extern "C"
