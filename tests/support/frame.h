// A call's parameters, buffers that hold every row of the frame it names, a way to run it
// through the library, and what it writes to stderr.
#ifndef QUENDRAL_TEST_FRAME_H
#define QUENDRAL_TEST_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "quendralxxx.h"
#include "support/packed10.h"

namespace qtest {

struct Call {
  Output out;
  int width, height, src_stride, dst_stride, part;

  int64_t frame_rows() const { return int64_t{height} + height / 2; }
  int64_t src_row_bytes() const { return packed_bytes(width); }
  int64_t dst_row_bytes() const { return int64_t{width} * out_bytes_per_sample(out); }
  Call with_part(int p) const {
    Call c = *this;
    c.part = p;
    return c;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << (c.out == Output::k16 ? "to16" : "to8") << " " << c.width << "x" << c.height
            << " strides " << c.src_stride << "/" << c.dst_stride << " part " << c.part;
}

inline void run_library(const Call& c, uint8_t* src, uint8_t* dst) {
  if (c.out == Output::k16) {
    quendralxxx(src, dst, c.width, c.height, c.src_stride, c.dst_stride, c.part);
  } else {
    quendralxxx7402(src, dst, c.width, c.height, c.src_stride, c.dst_stride, c.part);
  }
}

// The exact text a call writes to stderr: empty for a call that converts. The 16-bit
// function refuses src == dst before it looks at anything else; both functions then refuse
// a width that is not positive, and only after that a height.
inline std::string expected_stderr(Output out, int width, int height, bool same_pointer) {
  if (out == Output::k16 && same_pointer) {
    return "zq_debug convert10to16_neon src can't same as dst !!! \n";
  }
  const std::string function = out == Output::k16 ? "quendralxxx" : "quendralxxx7402";
  if (width <= 0) {
    return function + ": width " + std::to_string(width) + " is not positive; nothing converted\n";
  }
  if (height <= 0) {
    return function + ": height " + std::to_string(height) +
           " is not positive; nothing converted\n";
  }
  return "";
}

// Bytes holding every row of the frame at `stride`, plus a margin on each side; `origin`
// is where row 0 begins.
struct Plane {
  std::vector<uint8_t> bytes;
  ptrdiff_t origin;
  uint8_t* row0() { return bytes.data() + origin; }
};

inline Plane make_plane(int64_t rows, int stride, int64_t row_bytes, std::mt19937& rng,
                        int64_t margin = 48) {
  const int64_t last = (rows - 1) * stride;
  const int64_t low = std::min<int64_t>(0, last);
  const int64_t high = std::max<int64_t>(row_bytes, last + row_bytes);
  Plane p;
  p.bytes.resize(static_cast<size_t>(high - low + 2 * margin));
  fill_random(p.bytes, rng);
  p.origin = static_cast<ptrdiff_t>(margin - low);
  return p;
}

}  // namespace qtest

#endif
