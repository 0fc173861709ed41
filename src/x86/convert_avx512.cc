// AVX-512 kernels (compiled with -mavx512f -mavx512bw -mavx512vbmi).
//
// A byte permute of two registers (vpermt2b) indexes a whole group at once, and the
// multishift (vpmultishiftqb) takes for each output byte the eight bits at any bit offset
// of its 64-bit lane, so a sample no longer has to be moved by whole bytes:
// - 16-bit output: each 64-bit lane gets the five bytes of one unit (four samples). Word j
//   of the lane takes bits 10j + 2 .. 10j + 9 as its high byte and bits 10j - 6 .. 10j + 1
//   (wrapping round the lane) as its low byte, whose top two bits are the sample's lowest
//   ones; a mask clears the six bits below them.
// - 8-bit output: each 64-bit lane gets bytes 0 to 3 of two units, from which the
//   multishift takes samples 0 to 2 of each unit. A unit's last byte is already the output
//   of its sample 3: a second permute puts it in place, and the multishift leaves it there.
//
// Loads are 32 bytes wide at most: whole 64-byte loads (masked ones too) run far slower
// here when they miss the caches. A group is a 32-byte load of its bytes 0..31 and an
// 8-byte load of bytes 32..39; two groups (80 bytes) are 32-byte loads of bytes 0..31,
// 32..63 and 48..79.

// GCC 12's intrinsics start some results from an undefined register value, which
// -Wmaybe-uninitialized reports at every use; the value is fully overwritten.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "../kernels.h"
#include "row_walker.h"

namespace {

using quendral::x86::TwoGroups;

struct alignas(64) ByteVector {
  uint8_t byte[64];
};

inline __m512i load_constant(const ByteVector& v) { return _mm512_load_si512(v.byte); }

// Where a two-register permute finds group byte `byte`: group bytes 0..31 in the first
// register and 32..39 in the second.
constexpr uint8_t group_index(int byte) {
  return static_cast<uint8_t>(byte < 32 ? byte : 64 + byte - 32);
}
// The same for two groups: bytes 0..63 in the first register and 48..79 in the second.
constexpr uint8_t pair_index(int byte) {
  return static_cast<uint8_t>(byte < 64 ? byte : 64 + byte - 48);
}

// 16-bit output: 64-bit lane u takes the five bytes of unit u (its last byte repeated to
// fill the lane).
constexpr ByteVector unit_per_lane() {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) {
    const int unit = i / 8, byte = i % 8 < 5 ? i % 8 : 4;
    v.byte[i] = group_index(5 * unit + byte);
  }
  return v;
}

// Bit offsets of the low and high byte of word j: 10j - 6 (mod 64) and 10j + 2.
constexpr ByteVector word_bit_offsets() {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) {
    const int j = i % 8 / 2;
    v.byte[i] = static_cast<uint8_t>(i % 2 == 0 ? (10 * j - 6) & 63 : 10 * j + 2);
  }
  return v;
}

// 8-bit output: bytes 4h..4h+3 of 64-bit lane q take bytes 0..3 of unit 2q + h (heads),
// or byte 4 of the unit in each of them (tails), through `index` (group_index for one
// group, whose units fill lanes 0..3, or pair_index for two).
constexpr ByteVector unit_heads(uint8_t (*index)(int)) {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) v.byte[i] = index(5 * (2 * (i / 8) + i % 8 / 4) + i % 4);
  return v;
}
constexpr ByteVector unit_tails(uint8_t (*index)(int)) {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) v.byte[i] = index(5 * (2 * (i / 8) + i % 8 / 4) + 4);
  return v;
}

// Output byte 4h + k (k = 0..2) of a lane is sample k of its unit: bits 10k + 2 upwards
// of the unit's four bytes at lane byte 4h.
constexpr ByteVector head_bit_offsets() {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) {
    const int k = i % 4;
    v.byte[i] = static_cast<uint8_t>(k == 3 ? 0 : 32 * (i % 8 / 4) + 10 * k + 2);
  }
  return v;
}

constexpr ByteVector kUnitPerLane = unit_per_lane();
constexpr ByteVector kWordBitOffsets = word_bit_offsets();
constexpr ByteVector kGroupHeads = unit_heads(group_index);
constexpr ByteVector kGroupTails = unit_tails(group_index);
constexpr ByteVector kPairHeads = unit_heads(pair_index);
constexpr ByteVector kPairTails = unit_tails(pair_index);
constexpr ByteVector kHeadBitOffsets = head_bit_offsets();

// Output bytes 0..2 and 4..6 of every 64-bit lane come from the multishift.
constexpr __mmask64 kHeadBytes = 0x7777777777777777;

inline __m256i load32(const uint8_t* src) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
}

// A group as two permute tables: bytes 0..31, and bytes 32..39 (the rest zero).
struct Group {
  __m512i low, high;
};
inline Group load_group(const uint8_t* src) {
  const __m128i last8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 32));
  return {_mm512_castsi256_si512(load32(src)), _mm512_castsi128_si512(last8)};
}

// Two groups as two permute tables: bytes 0..63, and bytes 48..79.
struct Pair {
  __m512i low, high;
};
inline Pair load_pair(const uint8_t* src) {
  const __m512i low = _mm512_inserti64x4(_mm512_castsi256_si512(load32(src)), load32(src + 32), 1);
  return {low, _mm512_castsi256_si512(load32(src + 48))};
}

class Group16 {
 public:
  static constexpr int kDstGroupBytes = 64;

  static Group load(const uint8_t* src) { return load_group(src); }
  template <class Out>
  void store(const Group& g, Out& out) const {
    const __m512i units = _mm512_permutex2var_epi8(g.low, unit_per_lane_, g.high);
    const __m512i words = _mm512_multishift_epi64_epi8(word_bit_offsets_, units);
    out.put(_mm512_and_si512(words, sample_bits_));
  }

 private:
  const __m512i unit_per_lane_ = load_constant(kUnitPerLane);
  const __m512i word_bit_offsets_ = load_constant(kWordBitOffsets);
  const __m512i sample_bits_ = _mm512_set1_epi16(static_cast<short>(0xFFC0));
};
using To16 = TwoGroups<Group16>;

class To8 {
 public:
  static constexpr int kWideGroups = 2;
  static constexpr int kDstGroupBytes = 32;

  // One group fills 64-bit lanes 0..3; the upper half of the result is not stored.
  template <class Out>
  void one(const uint8_t* src, Out& out) const {
    const Group g = load_group(src);
    const __m512i heads = _mm512_permutex2var_epi8(g.low, group_heads_, g.high);
    const __m512i tails = _mm512_permutex2var_epi8(g.low, group_tails_, g.high);
    out.put(_mm512_castsi512_si256(bytes(heads, tails)));
  }
  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Pair p = load_pair(src);
    const __m512i heads = _mm512_permutex2var_epi8(p.low, pair_heads_, p.high);
    const __m512i tails = _mm512_permutex2var_epi8(p.low, pair_tails_, p.high);
    out.put(bytes(heads, tails));
  }

 private:
  __m512i bytes(__m512i heads, __m512i tails) const {
    return _mm512_mask_multishift_epi64_epi8(tails, kHeadBytes, head_bit_offsets_, heads);
  }
  const __m512i group_heads_ = load_constant(kGroupHeads);
  const __m512i group_tails_ = load_constant(kGroupTails);
  const __m512i pair_heads_ = load_constant(kPairHeads);
  const __m512i pair_tails_ = load_constant(kPairTails);
  const __m512i head_bit_offsets_ = load_constant(kHeadBitOffsets);
};

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::OrdinaryStores;
using Streaming = quendral::x86::StreamingStores<quendral::x86::Avx512>;

void convert10to16_avx512(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                          ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx512(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                         ptrdiff_t dst_skip) {
  convert_rows<OrdinaryStores>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16_avx512_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                    ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx512_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

}  // extern "C"
