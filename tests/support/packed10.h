// The packed 10-bit format read and written bit by bit, and a model of a whole call.
// Deliberately naive: it shares no code with the library it checks.
#ifndef QUENDRAL_TEST_PACKED10_H
#define QUENDRAL_TEST_PACKED10_H

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

namespace qtest {

enum class Output { k16, k8 };

inline int out_bytes_per_sample(Output out) { return out == Output::k16 ? 2 : 1; }

// Sample k of a row: stream bits 10k..10k+9, least significant bit first.
inline uint16_t read_sample(const uint8_t* row, int64_t k) {
  uint16_t value = 0;
  for (int b = 0; b < 10; ++b) {
    const int64_t bit = 10 * k + b;
    value |= static_cast<uint16_t>((row[bit / 8] >> (bit % 8) & 1) << b);
  }
  return value;
}

inline void write_sample(uint8_t* row, int64_t k, uint16_t value) {
  for (int b = 0; b < 10; ++b) {
    const int64_t bit = 10 * k + b;
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if (value >> b & 1) {
      row[bit / 8] |= mask;
    } else {
      row[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

inline int64_t packed_bytes(int64_t samples) { return (samples * 10 + 7) / 8; }

inline std::vector<uint8_t> pack(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> row(packed_bytes(static_cast<int64_t>(samples.size())), 0);
  for (size_t k = 0; k < samples.size(); ++k) write_sample(row.data(), k, samples[k]);
  return row;
}

// One output sample as the bytes it becomes.
inline void store_output(Output out, uint8_t* dst, int64_t k, uint16_t sample) {
  if (out == Output::k16) {
    const uint16_t word = static_cast<uint16_t>(sample << 6);
    dst[2 * k] = static_cast<uint8_t>(word & 0xFF);
    dst[2 * k + 1] = static_cast<uint8_t>(word >> 8);
  } else {
    dst[k] = static_cast<uint8_t>(sample >> 2);
  }
}

// Rows [first, end) that slice `part` selects from a frame of `height` rows x 1.5.
struct SliceRows {
  int64_t first;
  int64_t count;
};
inline SliceRows slice_rows(int height, int part) {
  const int64_t rows = int64_t{height} + height / 2;
  int64_t n = 1, k = 0;
  if (part == 1 || part == 2) {
    n = 2;
    k = part - 1;
  } else if (part >= 3 && part <= 6) {
    n = 4;
    k = part - 3;
  }
  return {k * rows / n, (k + 1) * rows / n - k * rows / n};
}

// What a call does to memory, modelled group by group: each group (or the partial group
// ending a row) is read completely before its output is written, groups and rows in
// ascending order. `src` and `dst` may point into the same memory.
inline void model_call(Output out, const uint8_t* src, uint8_t* dst, int width, int height,
                       int src_stride, int dst_stride, int part) {
  const SliceRows slice = slice_rows(height, part);
  const int bps = out_bytes_per_sample(out);
  for (int64_t r = slice.first; r < slice.first + slice.count; ++r) {
    const uint8_t* src_row = src + r * src_stride;
    uint8_t* dst_row = dst + r * dst_stride;
    for (int64_t first = 0; first < width; first += 32) {
      const int64_t n = width - first < 32 ? width - first : 32;
      uint8_t group[40] = {};
      for (int64_t i = 0; i < packed_bytes(n); ++i) group[i] = src_row[first / 32 * 40 + i];
      for (int64_t k = 0; k < n; ++k) {
        store_output(out, dst_row + first * bps, k, read_sample(group, k));
      }
    }
  }
}

inline void fill_random(std::vector<uint8_t>& bytes, std::mt19937& rng) {
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
}

}  // namespace qtest

#endif
