// The row loop of the x86 kernels, shared by every instruction set.
//
// A kernel supplies a Step: an object holding its constants in registers, made once per
// call, with
//   static constexpr int kWideGroups;      groups converted by wide() (1, 2, ...)
//   static constexpr int kDstGroupBytes;   output bytes of one group (64 or 32)
//   static constexpr int kStoreAlignment;  destination alignment its streaming stores need
//   void wide(const uint8_t* src, uint8_t* dst) const;  kWideGroups groups
//   void one(const uint8_t* src, uint8_t* dst) const;   a single group
// Each function reads only the 40 bytes of each group it converts (a wide step reads its
// groups' bytes and nothing past them), and one() reads all of its group before storing.
// A kernel whose group is a load() and a store() gets one() and wide() from TwoGroups.
//
// Every file that includes this header is compiled for its own instruction set, so all
// that is defined here has internal linkage (the unnamed namespace): each file gets its
// own copy. Were it inline with external linkage, a build that does not inline it (-O0)
// would leave one weak definition per file, and the linker would keep one of them for all:
// an AVX-512 copy of store_vector() run by the AVX2 kernels on a CPU without AVX-512.
#ifndef QUENDRAL_X86_ROW_WALKER_H
#define QUENDRAL_X86_ROW_WALKER_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "../geometry.h"

namespace quendral {
namespace x86 {
namespace {

// One register to the destination, with an ordinary store or a non-temporal one (which
// needs a destination aligned to the register's size). Templates, so that a file
// compiled without a register size never compiles its store.
template <bool kStream>
inline void store_vector(uint8_t* dst, __m128i v) {
  if (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  }
}
template <bool kStream>
inline void store_vector(uint8_t* dst, __m256i v) {
  if (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
  }
}
template <bool kStream>
inline void store_vector(uint8_t* dst, __m512i v) {
  if (kStream) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), v);
  } else {
    _mm512_storeu_si512(reinterpret_cast<void*>(dst), v);
  }
}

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

// A Step used one group at a time, each group's loads before its stores, so the result
// is exact however the source and destination overlap: the in-order kernels, and every
// kernel of an instruction set that gains nothing from more groups in flight.
template <class Step>
class GroupByGroup : public Step {
 public:
  static constexpr int kWideGroups = 1;
  void wide(const uint8_t* src, uint8_t* dst) const { this->one(src, dst); }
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
  for (; groups > 0; --groups) {
    step.one(src, dst);
    src += kGroupBytes;
    dst += Step::kDstGroupBytes;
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

// Rows shorter than this many groups are not worth streaming: they fill few whole cache
// lines.
constexpr int kMinStreamedGroups = 4;

// Rows written with non-temporal stores. Those need an aligned destination; a row whose
// first output byte is not aligned for them, or a short one, is written with ordinary
// stores instead. The fence makes the streamed bytes visible to other threads before the
// call returns, like ordinary stores.
template <class StreamStep, class PlainStep>
inline void convert_rows_streaming(const StreamStep& stream, const PlainStep& plain,
                                   const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  static_assert(StreamStep::kDstGroupBytes == PlainStep::kDstGroupBytes, "one output format");
  constexpr uintptr_t kMisalignment = StreamStep::kStoreAlignment - 1;
  const int groups = width / kGroupSamples;
  if (groups < kMinStreamedGroups) {
    convert_rows(plain, src, dst, width, rows, src_skip, dst_skip);
    return;
  }
  for (;;) {
    if ((reinterpret_cast<uintptr_t>(dst) & kMisalignment) == 0) {
      convert_row(stream, src, dst, groups);
    } else {
      convert_row(plain, src, dst, groups);
    }
    if (--rows <= 0) break;
    src += src_skip;
    dst += dst_skip;
  }
  _mm_sfence();
}

}  // namespace
}  // namespace x86
}  // namespace quendral

// The three kernels of one output format for an instruction set whose Step template (over
// kStream) converts two groups per wide step: NAME group by group, NAME_2x with two groups
// in flight, NAME_2x_stream the same with non-temporal stores.
#define QUENDRAL_X86_TWO_GROUP_KERNELS(NAME, Step)                                                 \
  extern "C" void NAME(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,  \
                       ptrdiff_t dst_skip) {                                                       \
    quendral::x86::convert_rows(quendral::x86::GroupByGroup<Step<false>>(), src, dst, width, rows, \
                                src_skip, dst_skip);                                               \
  }                                                                                                \
  extern "C" void NAME##_2x(const uint8_t* src, uint8_t* dst, int width, int rows,                 \
                            ptrdiff_t src_skip, ptrdiff_t dst_skip) {                              \
    quendral::x86::convert_rows(Step<false>(), src, dst, width, rows, src_skip, dst_skip);         \
  }                                                                                                \
  extern "C" void NAME##_2x_stream(const uint8_t* src, uint8_t* dst, int width, int rows,          \
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip) {                       \
    quendral::x86::convert_rows_streaming(Step<true>(), Step<false>(), src, dst, width, rows,      \
                                          src_skip, dst_skip);                                     \
  }

#endif
