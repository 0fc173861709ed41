// The row loop of the x86 kernels, and their non-temporal line copy, shared by every
// instruction set.
//
// A kernel supplies a Step: an object holding its constants in registers, made once per
// call, with
//   static constexpr int kWideGroups;      groups converted by wide() (1, 2, ...)
//   static constexpr int kDstGroupBytes;   output bytes of one group (64 or 32)
//   void wide(const uint8_t* src, uint8_t* dst) const;  kWideGroups groups
//   void one(const uint8_t* src, uint8_t* dst) const;   a single group (if kWideGroups > 1)
// Each function reads only the 40 bytes of each group it converts (a wide step reads its
// groups' bytes and nothing past them). A kernel whose group is a load() and a store()
// gets one() and wide() from TwoGroups.
//
// Every file that includes this header is compiled for its own instruction set, so all
// that is defined here has internal linkage (the unnamed namespace): each file gets its
// own copy. Were it inline with external linkage, a build that does not inline it (-O0)
// would leave one weak definition per file, and the linker would keep one of them for all:
// an AVX-512 copy of stream_lines() run by the AVX2 kernels on a CPU without AVX-512.
#ifndef QUENDRAL_X86_ROW_WALKER_H
#define QUENDRAL_X86_ROW_WALKER_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "../geometry.h"

namespace quendral {
namespace x86 {
namespace {

// The steps of a Group that converts one group as
//   Loaded load(const uint8_t* src) const;            all 40 bytes of the group
//   void store(const Loaded&, uint8_t* dst) const;    its kDstGroupBytes output bytes
// TwoGroups loads both groups of a wide step before it stores either.
template <class Group>
class TwoGroups : public Group {
 public:
  static constexpr int kWideGroups = 2;
  void one(const uint8_t* src, uint8_t* dst) const { this->store(this->load(src), dst); }
  void wide(const uint8_t* src, uint8_t* dst) const {
    const auto first = this->load(src);
    const auto second = this->load(src + kGroupBytes);
    this->store(first, dst);
    this->store(second, dst + Group::kDstGroupBytes);
  }
};

// The groups of one row: wide steps while they fit, then single groups, so that the end
// of a row never takes a byte past the row.
template <class Step>
inline void convert_row(const Step& step, const uint8_t*& src, uint8_t*& dst, int groups) {
  for (; groups >= Step::kWideGroups; groups -= Step::kWideGroups) {
    step.wide(src, dst);
    src += Step::kWideGroups * kGroupBytes;
    dst += Step::kWideGroups * Step::kDstGroupBytes;
  }
  if constexpr (Step::kWideGroups > 1) {
    for (; groups > 0; --groups) {
      step.one(src, dst);
      src += kGroupBytes;
      dst += Step::kDstGroupBytes;
    }
  }
}

// The rows kernel of kernels.h around one Step.
template <class Step>
inline void convert_rows(const Step& step, const uint8_t* src, uint8_t* dst, int width, int rows,
                         ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  const int groups = width / kGroupSamples;
  for (;;) {
    convert_row(step, src, dst, groups);
    if (--rows <= 0) break;
    src += src_skip;
    dst += dst_skip;
  }
}

// One register's load and non-temporal store (which needs an address aligned to the
// register's size). Overloads, so that a file compiled without a register size never
// compiles its instructions.
inline __m128i load(const __m128i* p) { return _mm_loadu_si128(p); }
inline void stream(__m128i* p, __m128i v) { _mm_stream_si128(p, v); }
#if defined(__AVX2__)
inline __m256i load(const __m256i* p) { return _mm256_loadu_si256(p); }
inline void stream(__m256i* p, __m256i v) { _mm256_stream_si256(p, v); }
#endif
#if defined(__AVX512F__)
inline __m512i load(const __m512i* p) { return _mm512_loadu_si512(p); }
inline void stream(__m512i* p, __m512i v) { _mm512_stream_si512(p, v); }
#endif

// The stream_lines kernel of kernels.h with registers of type Vector.
template <typename Vector>
inline void stream_lines(uint8_t* to, const uint8_t* from, size_t lines) {
  constexpr size_t kPerLine = 64 / sizeof(Vector);
  Vector* out = reinterpret_cast<Vector*>(to);
  const Vector* in = reinterpret_cast<const Vector*>(from);
  for (size_t i = 0; i < lines * kPerLine; i += kPerLine) {
    for (size_t k = 0; k < kPerLine; ++k) stream(out + i + k, load(in + i + k));
  }
}

}  // namespace
}  // namespace x86
}  // namespace quendral

#endif
