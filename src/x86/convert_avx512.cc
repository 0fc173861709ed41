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
// - The sample itself (I010): word j of a lane takes bits 10j .. 10j + 15, and a mask
//   keeps the ten of the sample.
// - The splits order each lane's output U first: a lane's low 32 bits hold its U samples
//   and its high 32 bits its V samples (two 16-bit words each, or four bytes from two
//   units), and a 32-bit permute of two such registers makes a U row and a V row.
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

using quendral::kGroupBytes;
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
// fill the lane) of the group at byte `first`, through `index`.
constexpr ByteVector unit_per_lane(uint8_t (*index)(int), int first) {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) {
    const int unit = i / 8, byte = i % 8 < 5 ? i % 8 : 4;
    v.byte[i] = index(first + 5 * unit + byte);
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

// The same for the sample itself: word j takes bits 10j .. 10j + 15, of which a mask keeps
// the sample's ten. With `split`, the lane's words are samples 0, 2, 1, 3 of its unit.
constexpr ByteVector lsb_word_bit_offsets(bool split) {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) {
    const int word = i % 8 / 2;
    const int sample = split && (word == 1 || word == 2) ? 3 - word : word;
    v.byte[i] = static_cast<uint8_t>(10 * sample + 8 * (i % 2));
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

// The 8-bit split: lane q holds units a = 2q and b = 2q + 1 as the heads put them, and its
// output bytes are a0 a2 b0 b2 (U) a1 a3 b1 b3 (V). The multishift takes samples 0 to 2 of
// each unit; the unit's last byte, its sample 3, comes to byte 5 (a) or 7 (b) of the lane.
constexpr ByteVector split_tails(uint8_t (*index)(int)) {
  ByteVector v{};
  for (int i = 0; i < 64; ++i) v.byte[i] = index(5 * (2 * (i / 8) + (i % 8 == 7 ? 1 : 0)) + 4);
  return v;
}
constexpr ByteVector split_head_bit_offsets() {
  constexpr uint8_t kLane[8] = {2, 22, 34, 54, 12, 0, 44, 0};
  ByteVector v{};
  for (int i = 0; i < 64; ++i) v.byte[i] = kLane[i % 8];
  return v;
}

constexpr ByteVector kUnitPerLane = unit_per_lane(group_index, 0);
constexpr ByteVector kPairFirstUnits = unit_per_lane(pair_index, 0);
constexpr ByteVector kPairSecondUnits = unit_per_lane(pair_index, kGroupBytes);
constexpr ByteVector kLsbWordBitOffsets = lsb_word_bit_offsets(false);
constexpr ByteVector kSplitWordBitOffsets = lsb_word_bit_offsets(true);
constexpr ByteVector kGroupSplitTails = split_tails(group_index);
constexpr ByteVector kPairSplitTails = split_tails(pair_index);
constexpr ByteVector kSplitHeadBitOffsets = split_head_bit_offsets();
constexpr ByteVector kWordBitOffsets = word_bit_offsets();
constexpr ByteVector kGroupHeads = unit_heads(group_index);
constexpr ByteVector kGroupTails = unit_tails(group_index);
constexpr ByteVector kPairHeads = unit_heads(pair_index);
constexpr ByteVector kPairTails = unit_tails(pair_index);
constexpr ByteVector kHeadBitOffsets = head_bit_offsets();

// Output bytes 0..2 and 4..6 of every 64-bit lane come from the multishift; in a split,
// bytes 0..4 and 6.
constexpr __mmask64 kHeadBytes = 0x7777777777777777;
constexpr __mmask64 kSplitHeadBytes = 0x5F5F5F5F5F5F5F5F;

// The even 32-bit elements of a and then of b (U), or the odd ones (V).
inline __m512i even_dwords(__m512i a, __m512i b) {
  return _mm512_permutex2var_epi32(
      a, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), b);
}
inline __m512i odd_dwords(__m512i a, __m512i b) {
  return _mm512_permutex2var_epi32(
      a, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), b);
}
// A register's even 32-bit elements in its low half (U), its odd ones in its high half (V).
inline __m512i dwords_even_then_odd(__m512i v) {
  return _mm512_permutexvar_epi32(
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15), v);
}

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

class Group16lsb {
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
  const __m512i word_bit_offsets_ = load_constant(kLsbWordBitOffsets);
  const __m512i sample_bits_ = _mm512_set1_epi16(0x3FF);
};
using To16lsb = TwoGroups<Group16lsb>;

// A chroma group's units in lanes, each lane's words U, U, V, V: a 32-bit permute makes
// the U and V rows.
class Split16lsb {
 public:
  static constexpr int kWideGroups = 2;
  static constexpr int kDstGroupBytes = 32;  // of each row

  template <class Out>
  void one(const uint8_t* src, Out& out) const {
    const Group g = load_group(src);
    const __m512i rows =
        dwords_even_then_odd(samples(_mm512_permutex2var_epi8(g.low, unit_per_lane_, g.high)));
    out.u.put(_mm512_castsi512_si256(rows));
    out.v.put(_mm512_extracti64x4_epi64(rows, 1));
  }
  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Pair p = load_pair(src);
    const __m512i first = samples(_mm512_permutexvar_epi8(pair_first_units_, p.low));
    const __m512i second = samples(_mm512_permutex2var_epi8(p.low, pair_second_units_, p.high));
    out.u.put(even_dwords(first, second));
    out.v.put(odd_dwords(first, second));
  }

 private:
  __m512i samples(__m512i units) const {
    return _mm512_and_si512(_mm512_multishift_epi64_epi8(word_bit_offsets_, units), sample_bits_);
  }
  const __m512i unit_per_lane_ = load_constant(kUnitPerLane);
  // The first group of a pair lies in its first register alone.
  const __m512i pair_first_units_ = load_constant(kPairFirstUnits);
  const __m512i pair_second_units_ = load_constant(kPairSecondUnits);
  const __m512i word_bit_offsets_ = load_constant(kSplitWordBitOffsets);
  const __m512i sample_bits_ = _mm512_set1_epi16(0x3FF);
};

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

// Four chroma groups a step: two pairs, each lane of whose output holds four U bytes and
// four V bytes.
class Split8 {
 public:
  static constexpr int kWideGroups = 4;
  static constexpr int kDstGroupBytes = 16;  // of each row

  template <class Out>
  void one(const uint8_t* src, Out& out) const {
    const Group g = load_group(src);
    const __m512i heads = _mm512_permutex2var_epi8(g.low, group_heads_, g.high);
    const __m512i tails = _mm512_permutex2var_epi8(g.low, group_tails_, g.high);
    // Lanes 0..3 hold the group: its U bytes come to bits 0..127, its V bytes to 256..383.
    const __m512i rows = dwords_even_then_odd(bytes(heads, tails));
    out.u.put(_mm512_castsi512_si128(rows));
    out.v.put(_mm512_extracti32x4_epi32(rows, 2));
  }
  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const Pair p = load_pair(src);
    const Pair q = load_pair(src + 2 * kGroupBytes);
    const __m512i first = pair_bytes(p), second = pair_bytes(q);
    out.u.put(even_dwords(first, second));
    out.v.put(odd_dwords(first, second));
  }

 private:
  __m512i pair_bytes(const Pair& p) const {
    const __m512i heads = _mm512_permutex2var_epi8(p.low, pair_heads_, p.high);
    const __m512i tails = _mm512_permutex2var_epi8(p.low, pair_tails_, p.high);
    return bytes(heads, tails);
  }
  __m512i bytes(__m512i heads, __m512i tails) const {
    return _mm512_mask_multishift_epi64_epi8(tails, kSplitHeadBytes, head_bit_offsets_, heads);
  }
  const __m512i group_heads_ = load_constant(kGroupHeads);
  const __m512i group_tails_ = load_constant(kGroupSplitTails);
  const __m512i pair_heads_ = load_constant(kPairHeads);
  const __m512i pair_tails_ = load_constant(kPairSplitTails);
  const __m512i head_bit_offsets_ = load_constant(kSplitHeadBitOffsets);
};

// Ordinary stores of a line as two 32-byte halves, for the rows kernels: out of the caches
// their whole 64-byte stores ran 1 to 2% slower than AVX2's (4K and 1080p frames), the
// halves as fast. The split kernels, which write two rows at once, ran 5 to 8% slower out
// of the caches with halves than whole.
class HalfLineStores : public quendral::x86::OrdinaryStores {
 public:
  using OrdinaryStores::OrdinaryStores;
  using OrdinaryStores::put;
  void put(__m512i v) {
    put(_mm512_castsi512_si256(v));
    put(_mm512_extracti64x4_epi64(v, 1));
  }
};

}  // namespace

extern "C" {

using quendral::x86::convert_rows;
using quendral::x86::convert_split;
using quendral::x86::OrdinaryStores;
using Streaming = quendral::x86::StreamingStores<quendral::x86::Avx512>;

void convert10to16_avx512(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                          ptrdiff_t dst_skip) {
  convert_rows<HalfLineStores>(To16(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx512(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                         ptrdiff_t dst_skip) {
  convert_rows<HalfLineStores>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to8_avx512_streaming(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<Streaming>(To8(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_avx512(const uint8_t* src, uint8_t* dst, int width, int rows,
                             ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  convert_rows<HalfLineStores>(To16lsb(), src, dst, width, rows, src_skip, dst_skip);
}

void convert10to16lsb_split_avx512(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split16lsb(), src, dst_u, dst_v, width);
}

void convert10to8_split_avx512(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  convert_split<OrdinaryStores>(Split8(), src, dst_u, dst_v, width);
}

void convert10to8_split_avx512_streaming(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                         int width) {
  convert_split<Streaming>(Split8(), src, dst_u, dst_v, width);
}

}  // extern "C"
