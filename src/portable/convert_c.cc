// Portable reference kernels. Every SIMD kernel must produce exactly these bytes.
//
// A group is read as eight five-byte units, each holding four samples of the row's
// little-endian bit stream. All 40 bytes are read before the first output byte is
// written, so the kernel keeps its contract when the destination overlaps the source.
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

template <int kDstGroupBytes, void (*Group)(const uint8_t*, uint8_t*)>
inline void walk_rows(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                      ptrdiff_t dst_skip) {
  for (;;) {
    for (int left = width; left > 0; left -= kGroupSamples) {
      Group(src, dst);
      src += kGroupBytes;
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
  walk_rows<64, group10to16_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert10to16lsb_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<64, group10to16lsb_c>(src, dst, width, rows, src_skip, dst_skip);
}

extern "C" void convert10to8_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<32, group10to8_c>(src, dst, width, rows, src_skip, dst_skip);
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
