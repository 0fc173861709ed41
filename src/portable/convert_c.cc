// Portable reference kernels. Every SIMD kernel must produce exactly these bytes.
//
// A group is read as eight five-byte units, each holding four samples of the row's
// little-endian bit stream. All 40 bytes are read before the first output byte is
// written, so the kernel keeps its contract when the destination overlaps the source.
#include <stdint.h>

#include "../geometry.h"
#include "../kernels.h"

namespace {

using quendral::kGroupBytes;

struct Units {
  uint64_t unit[8];  // unit u: group bytes 5u..5u+4 as one 40-bit little-endian value
};

inline Units load_group(const uint8_t* src) {
  Units g;
  for (int u = 0; u < 8; ++u) {
    const uint8_t* b = src + 5 * u;
    g.unit[u] = uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
                uint64_t{b[4]} << 32;
  }
  return g;
}

inline void group10to16_c(const uint8_t* src, uint8_t* dst) {
  const Units g = load_group(src);
  for (int u = 0; u < 8; ++u) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t word = static_cast<uint32_t>(g.unit[u] >> (10 * k) & 0x3FF) << 6;
      dst[8 * u + 2 * k] = static_cast<uint8_t>(word);
      dst[8 * u + 2 * k + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
}

inline void group10to8_c(const uint8_t* src, uint8_t* dst) {
  const Units g = load_group(src);
  for (int u = 0; u < 8; ++u) {
    for (int k = 0; k < 4; ++k) {
      // The top eight of a sample's ten bits: truncated, never rounded.
      dst[4 * u + k] = static_cast<uint8_t>(g.unit[u] >> (10 * k + 2));
    }
  }
}

template <int kDstGroupBytes, void (*Group)(const uint8_t*, uint8_t*)>
inline void walk_rows(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
                      ptrdiff_t dst_skip) {
  for (;;) {
    for (int left = width; left > 0; left -= quendral::kGroupSamples) {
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

extern "C" void convert10to8_c(const uint8_t* src, uint8_t* dst, int width, int rows,
                               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  walk_rows<32, group10to8_c>(src, dst, width, rows, src_skip, dst_skip);
}
