// Portable reference kernels. Every SIMD kernel must produce exactly these bytes.
//
// A group is read as eight five-byte units, each holding four samples of the row's
// little-endian bit stream. All 40 bytes are read before the first output byte is
// written, so the kernel keeps its contract when the destination overlaps the source.
// The packing kernels build the same eight units from a group's 32 source samples, all
// read first, and store them as the group's 40 bytes.
#include <stdint.h>
#include <string.h>

#include "../kernels.h"

namespace {

using quendral::kGroupBytes;
using quendral::kGroupSamples;

inline uint64_t load_le64(const uint8_t* src) {
  uint64_t v;
  memcpy(&v, src, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Unit u holds group bytes 5u..5u+4 in its bits 0..39; the bits above are the next unit's
// and nothing reads them. Units 0..6 are eight-byte loads from their first byte, unit 7
// one that ends with the group's last byte.
struct Units {
  uint64_t unit[8];
};

inline Units load_group(const uint8_t* src) {
  Units g;
  // Unrolled, so that the units stay in registers.
#pragma GCC unroll 8
  for (int u = 0; u < 7; ++u) g.unit[u] = load_le64(src + 5 * u);
  g.unit[7] = load_le64(src + kGroupBytes - 8) >> 24;
  return g;
}

// The four samples of a unit as the four little-endian words sample x 64: sample k
// (bits 10k..10k+9) moves to bits 16k+6..16k+15, a shift by 6k + 6.
inline uint64_t unit_words(uint64_t u) {
  return (u << 6 & 0xFFC0) | (u << 12 & 0xFFC00000) | (u << 18 & 0xFFC000000000) |
         (u << 24 & 0xFFC0000000000000);
}

// The same words holding the samples themselves: sample k moves to bits 16k..16k+9.
inline uint64_t unit_lsb_words(uint64_t u) {
  return (u & 0x3FF) | (u << 6 & 0x3FF0000) | (u << 12 & 0x3FF00000000) |
         (u << 18 & 0x3FF000000000000);
}

// The top eight bits of each of the unit's samples (truncated, never rounded): sample k
// moves down by 2k + 2 to bits 8k..8k+7.
inline uint32_t unit_bytes(uint64_t u) {
  return static_cast<uint32_t>((u >> 2 & 0xFF) | (u >> 4 & 0xFF00) | (u >> 6 & 0xFF0000) |
                               (u >> 8 & 0xFF000000));
}

// Little-endian stores of a whole register, whatever the host's byte order (a byte
// swap first on a big-endian one); compilers make each one a single store.
inline void store_le64(uint8_t* dst, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  memcpy(dst, &v, sizeof(v));
}
inline void store_le32(uint8_t* dst, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(dst, &v, sizeof(v));
}

inline void group10to16_c(const uint8_t* src, uint8_t* dst) {
  const Units g = load_group(src);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) store_le64(dst + 8 * u, unit_words(g.unit[u]));
}

inline void group10to8_c(const uint8_t* src, uint8_t* dst) {
  const Units g = load_group(src);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) store_le32(dst + 4 * u, unit_bytes(g.unit[u]));
}

inline void group10to16lsb_c(const uint8_t* src, uint8_t* dst) {
  const Units g = load_group(src);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) store_le64(dst + 8 * u, unit_lsb_words(g.unit[u]));
}

// A chroma group: samples 2i (U) and 2i + 1 (V) of each unit to their own rows, two of
// each per unit.
inline void group10to16lsb_split_c(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v) {
  const Units g = load_group(src);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const uint64_t w = unit_lsb_words(g.unit[u]);
    store_le32(dst_u + 4 * u, static_cast<uint32_t>((w & 0xFFFF) | (w >> 16 & 0xFFFF0000)));
    store_le32(dst_v + 4 * u, static_cast<uint32_t>((w >> 16 & 0xFFFF) | (w >> 32 & 0xFFFF0000)));
  }
}

inline void store_le16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}

inline void group10to8_split_c(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v) {
  const Units g = load_group(src);
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const uint32_t b = unit_bytes(g.unit[u]);
    store_le16(dst_u + 2 * u, static_cast<uint16_t>((b & 0xFF) | (b >> 8 & 0xFF00)));
    store_le16(dst_v + 2 * u, static_cast<uint16_t>((b >> 8 & 0xFF) | (b >> 16 & 0xFF00)));
  }
}

// --- Packing: a group's 32 samples into eight units, then its 40 bytes ---------------------

inline uint32_t load_le32(const uint8_t* src) {
  uint32_t v;
  memcpy(&v, src, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
inline uint32_t load_le16(const uint8_t* src) { return src[0] | uint32_t{src[1]} << 8; }

// The unit of four little-endian words holding sample << 6: word k's top ten bits (bits
// 16k+6..16k+15) move down by 6k + 6 to bits 10k..10k+9; its low six bits are dropped.
inline uint64_t unit_of_msb_words(uint64_t w) {
  return (w >> 6 & 0x3FF) | (w >> 12 & 0xFFC00) | (w >> 18 & 0x3FF00000) |
         (w >> 24 & 0xFFC0000000);
}

// The unit of four words holding the sample: word k's low ten bits move down by 6k; its
// top six bits are dropped (a word of 1024 packs as 0).
inline uint64_t unit_of_lsb_words(uint64_t w) {
  return (w & 0x3FF) | (w >> 6 & 0xFFC00) | (w >> 12 & 0x3FF00000) | (w >> 18 & 0xFFC0000000);
}

// The unit of four bytes, each the top eight bits of a sample: byte k moves up by 2k + 2,
// two zero bits below it (sample = byte x 4).
inline uint64_t unit_of_bytes(uint32_t b) {
  return (uint64_t{b} << 2 & 0x3FC) | (uint64_t{b} << 4 & 0xFF000) |
         (uint64_t{b} << 6 & 0x3FC00000) | (uint64_t{b} << 8 & 0xFF00000000);
}

// Units u of a chroma group interleave samples 2u and 2u + 1 of the U and the V row:
// U, V, U, V.
inline uint64_t interleave_words(uint32_t u, uint32_t v) {
  return (u & 0xFFFF) | (uint64_t{v} & 0xFFFF) << 16 | (uint64_t{u} >> 16) << 32 |
         (uint64_t{v} >> 16) << 48;
}
inline uint32_t interleave_bytes(uint32_t u, uint32_t v) {
  return (u & 0xFF) | (v & 0xFF) << 8 | (u >> 8 & 0xFF) << 16 | (v >> 8 & 0xFF) << 24;
}

// The group's 40 bytes from its units: each unit's five bytes, in order. Each unit is
// stored as eight bytes whose top three are zero and which the next unit then overwrites;
// the last one's land in the three spare bytes.
inline void store_group(const Units& g, uint8_t* dst) {
  uint8_t bytes[kGroupBytes + 3];
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) store_le64(bytes + 5 * u, g.unit[u]);
  memcpy(dst, bytes, kGroupBytes);
}

inline void group16msbto10_c(const uint8_t* src, uint8_t* dst) {
  Units g;
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) g.unit[u] = unit_of_msb_words(load_le64(src + 8 * u));
  store_group(g, dst);
}

inline void group16lsbto10_c(const uint8_t* src, uint8_t* dst) {
  Units g;
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) g.unit[u] = unit_of_lsb_words(load_le64(src + 8 * u));
  store_group(g, dst);
}

inline void group8to10_c(const uint8_t* src, uint8_t* dst) {
  Units g;
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) g.unit[u] = unit_of_bytes(load_le32(src + 4 * u));
  store_group(g, dst);
}

// A chroma group from 16 U and 16 V samples.
inline void group16lsbto10_merge_c(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst) {
  Units g;
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const uint64_t words = interleave_words(load_le32(src_u + 4 * u), load_le32(src_v + 4 * u));
    g.unit[u] = unit_of_lsb_words(words);
  }
  store_group(g, dst);
}

inline void group8to10_merge_c(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst) {
  Units g;
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) {
    const uint32_t bytes = interleave_bytes(load_le16(src_u + 2 * u), load_le16(src_v + 2 * u));
    g.unit[u] = unit_of_bytes(bytes);
  }
  store_group(g, dst);
}

template <int kSrcGroupBytes, int kDstGroupBytes, void (*Group)(const uint8_t*, uint8_t*)>
inline void walk_rows(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                      ptrdiff_t dst_skip) {
  for (;;) {
    for (int left = width; left > 0; left -= kGroupSamples) {
      Group(src, dst);
      src += kSrcGroupBytes;
      dst += kDstGroupBytes;
    }
    if (--rows <= 0) break;
    src += src_skip;
    dst += dst_skip;
  }
}

}  // namespace

extern "C" void convert10to16_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                                ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<kGroupBytes, 64, group10to16_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert10to16lsb_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<kGroupBytes, 64, group10to16lsb_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert10to8_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<kGroupBytes, 32, group10to8_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert10to16lsb_split_c(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                         int width) {
  for (int left = width; left > 0; left -= kGroupSamples) {
    group10to16lsb_split_c(src, dst_u, dst_v);
    src += kGroupBytes;
    dst_u += 32;
    dst_v += 32;
  }
}

extern "C" void convert10to8_split_c(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                                     int width) {
  for (int left = width; left > 0; left -= kGroupSamples) {
    group10to8_split_c(src, dst_u, dst_v);
    src += kGroupBytes;
    dst_u += 16;
    dst_v += 16;
  }
}

extern "C" void convert16msbto10_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<64, kGroupBytes, group16msbto10_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert16lsbto10_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<64, kGroupBytes, group16lsbto10_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert8to10_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<32, kGroupBytes, group8to10_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert16lsbto10_merge_c(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                                         int width) {
  for (int left = width; left > 0; left -= kGroupSamples) {
    group16lsbto10_merge_c(src_u, src_v, dst);
    src_u += 32;
    src_v += 32;
    dst += kGroupBytes;
  }
}

extern "C" void convert8to10_merge_c(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                                     int width) {
  for (int left = width; left > 0; left -= kGroupSamples) {
    group8to10_merge_c(src_u, src_v, dst);
    src_u += 16;
    src_v += 16;
    dst += kGroupBytes;
  }
}
