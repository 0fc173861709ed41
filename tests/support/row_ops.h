// The library's row operations as the kernel tests see them: each one's kernels in a set,
// the bytes it writes, and a bit-by-bit model of what a packed row becomes.
#ifndef QUENDRAL_TEST_ROW_OPS_H
#define QUENDRAL_TEST_ROW_OPS_H

#include <stdint.h>

#include "dispatch.h"
#include "plane.h"
#include "support/packed10.h"

namespace qtest {

using quendral::RowOp;

constexpr RowOp kRowOps[] = {RowOp::k10to16, RowOp::k10to16lsb, RowOp::k10to8,
                             RowOp::k10to16lsbSplit, RowOp::k10to8Split};

inline const char* op_name(RowOp op) {
  switch (op) {
    case RowOp::k10to16:
      return "to16";
    case RowOp::k10to16lsb:
      return "to16lsb";
    case RowOp::k10to8:
      return "to8";
    case RowOp::k10to16lsbSplit:
      return "to16lsb_split";
    case RowOp::k10to8Split:
      break;
  }
  return "to8_split";
}

inline bool is_split(RowOp op) { return op == RowOp::k10to16lsbSplit || op == RowOp::k10to8Split; }
inline bool is_8bit(RowOp op) { return op == RowOp::k10to8 || op == RowOp::k10to8Split; }

// The op's kernel in `k`, or null when it is of the other kind.
inline convert_rows_fn rows_kernel(const quendral::Kernels& k, RowOp op) {
  switch (op) {
    case RowOp::k10to16:
      return k.to16;
    case RowOp::k10to16lsb:
      return k.to16lsb;
    case RowOp::k10to8:
      return k.to8;
    default:
      return nullptr;
  }
}
inline split_row_fn split_kernel(const quendral::Kernels& k, RowOp op) {
  return op == RowOp::k10to16lsbSplit ? k.to16lsb_split
         : op == RowOp::k10to8Split   ? k.to8_split
                                      : nullptr;
}

// Bytes of output from a packed row of `samples` samples (for a split, both rows).
inline int64_t output_bytes(RowOp op, int64_t samples) { return samples * (is_8bit(op) ? 1 : 2); }

// What sample `value` is stored as: a word of value << 6 or of the value, or a byte.
inline unsigned output_value(RowOp op, uint16_t value) {
  if (is_8bit(op)) return value >> 2;
  return op == RowOp::k10to16 ? unsigned{value} << 6 : value;
}

// Where the output of sample k of a packed row of n samples goes, counted in output
// samples from the row's start: for a split, the U samples (k even) come first, then the V
// samples.
inline int64_t output_position(RowOp op, int64_t n, int64_t k) {
  return is_split(op) ? (k % 2) * (n / 2) + k / 2 : k;
}

// The value stored for sample k of a packed row of n samples in the output row `out`.
inline unsigned stored_value(RowOp op, const uint8_t* out, int64_t n, int64_t k) {
  const int64_t at = output_position(op, n, k);
  if (is_8bit(op)) return out[at];
  return out[2 * at] | out[2 * at + 1] << 8;
}

// The output of a packed row of `n` samples (n even for a split), modelled sample by
// sample: into `out`, and for a split the U samples into `out` and the V ones into `out_v`.
inline void model_row(RowOp op, const uint8_t* packed, int64_t n, uint8_t* out, uint8_t* out_v) {
  for (int64_t k = 0; k < n; ++k) {
    const unsigned value = output_value(op, read_sample(packed, k));
    uint8_t* row = is_split(op) && k % 2 == 1 ? out_v : out;
    const int64_t at = is_split(op) ? k / 2 : k;
    if (is_8bit(op)) {
      row[at] = static_cast<uint8_t>(value);
    } else {
      row[2 * at] = static_cast<uint8_t>(value & 0xFF);
      row[2 * at + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
}

}  // namespace qtest

#endif
