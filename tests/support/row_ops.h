// The library's row operations as the kernel tests see them: each one's kernels in a set,
// the bytes it reads and writes, and bit-by-bit models of what a packed row becomes and of
// what a row packs into.
#ifndef QUENDRAL_TEST_ROW_OPS_H
#define QUENDRAL_TEST_ROW_OPS_H

#include <stdint.h>

#include "dispatch.h"
#include "plane.h"
#include "support/packed10.h"

namespace qtest {

using quendral::RowOp;

// The unpacking operations (packed source), and the packing ones (packed destination).
constexpr RowOp kRowOps[] = {RowOp::k10to16, RowOp::k10to16lsb, RowOp::k10to8,
                             RowOp::k10to16lsbSplit, RowOp::k10to8Split};
constexpr RowOp kPackingOps[] = {RowOp::k16msbto10, RowOp::k16lsbto10, RowOp::k8to10,
                                 RowOp::k16lsbto10Merge, RowOp::k8to10Merge};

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
      return "to8_split";
    case RowOp::k16msbto10:
      return "from16msb";
    case RowOp::k16lsbto10:
      return "from16lsb";
    case RowOp::k8to10:
      return "from8";
    case RowOp::k16lsbto10Merge:
      return "from16lsb_merge";
    case RowOp::k8to10Merge:
      break;
  }
  return "from8_merge";
}

inline bool is_split(RowOp op) { return op == RowOp::k10to16lsbSplit || op == RowOp::k10to8Split; }
inline bool is_merge(RowOp op) { return op == RowOp::k16lsbto10Merge || op == RowOp::k8to10Merge; }
inline bool is_packing(RowOp op) {
  return op == RowOp::k16msbto10 || op == RowOp::k16lsbto10 || op == RowOp::k8to10 || is_merge(op);
}
// The unpacked side holds bytes.
inline bool is_8bit(RowOp op) {
  return op == RowOp::k10to8 || op == RowOp::k10to8Split || op == RowOp::k8to10 ||
         op == RowOp::k8to10Merge;
}

// The op's kernel in `k`, or null when it is of the other kind.
inline convert_rows_fn rows_kernel(const quendral::Kernels& k, RowOp op) {
  switch (op) {
    case RowOp::k10to16:
      return k.to16;
    case RowOp::k10to16lsb:
      return k.to16lsb;
    case RowOp::k10to8:
      return k.to8;
    case RowOp::k16msbto10:
      return k.from16msb;
    case RowOp::k16lsbto10:
      return k.from16lsb;
    case RowOp::k8to10:
      return k.from8;
    default:
      return nullptr;
  }
}
inline split_row_fn split_kernel(const quendral::Kernels& k, RowOp op) {
  return op == RowOp::k10to16lsbSplit ? k.to16lsb_split
         : op == RowOp::k10to8Split   ? k.to8_split
                                      : nullptr;
}
inline merge_row_fn merge_kernel(const quendral::Kernels& k, RowOp op) {
  return op == RowOp::k16lsbto10Merge ? k.from16lsb_merge
         : op == RowOp::k8to10Merge   ? k.from8_merge
                                      : nullptr;
}

// Bytes of the unpacked side of a packed row of `samples` samples (for a split or a
// merge, both rows).
inline int64_t output_bytes(RowOp op, int64_t samples) { return samples * (is_8bit(op) ? 1 : 2); }
// The bytes a row of `samples` samples reads and writes (for a split or a merge, both rows).
inline int64_t src_bytes(RowOp op, int64_t samples) {
  return is_packing(op) ? output_bytes(op, samples) : packed_bytes(samples);
}
inline int64_t dst_bytes(RowOp op, int64_t samples) {
  return is_packing(op) ? packed_bytes(samples) : output_bytes(op, samples);
}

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

// The packed sample a stored unpacked value gives: the top ten bits of a word of sample
// << 6, the low ten of a word of the sample, a byte times 4.
inline uint16_t packed_value(RowOp op, unsigned stored) {
  if (is_8bit(op)) return static_cast<uint16_t>(stored << 2);
  return static_cast<uint16_t>(op == RowOp::k16msbto10 ? stored >> 6 : stored & 0x3FF);
}

// The packed row of `n` samples (n even for a merge) from `src`, and for a merge its U
// samples from `src` and its V samples from `src_v`, modelled sample by sample: its
// ceil(10 n / 8) bytes, the bits after the last sample zero.
inline void model_pack_row(RowOp op, const uint8_t* src, const uint8_t* src_v, int64_t n,
                           uint8_t* packed) {
  for (int64_t k = 0; k < n; ++k) {
    const uint8_t* row = is_merge(op) && k % 2 == 1 ? src_v : src;
    const int64_t at = is_merge(op) ? k / 2 : k;
    const unsigned stored = is_8bit(op) ? row[at] : row[2 * at] | row[2 * at + 1] << 8;
    write_sample(packed, k, packed_value(op, stored));
  }
  const int spare_from = static_cast<int>(10 * n % 8);  // the last byte's first spare bit
  if (spare_from != 0) packed[packed_bytes(n) - 1] &= static_cast<uint8_t>((1u << spare_from) - 1);
}

}  // namespace qtest

#endif
