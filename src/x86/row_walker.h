// The row loop of the x86 kernels and its two store policies, shared by every instruction
// set.
//
// A kernel supplies a Step: an object holding its constants in registers, made once per
// call, with
//   static constexpr int kWideGroups;      groups converted by wide() (1, 2, ...)
//   static constexpr int kDstGroupBytes;   output bytes of one group (64 or 32)
//   void wide(const uint8_t* src, Out& out) const;  kWideGroups groups
//   void one(const uint8_t* src, Out& out) const;   a single group (if kWideGroups > 1)
// Each function reads only the 40 bytes of each group it converts (a wide step reads its
// groups' bytes and nothing past them) and hands its output, in ascending order, to
// out.put(); a split kernel's Step hands its U output to out.u.put() and its V output to
// out.v.put(), each in ascending order (SplitStores). A kernel whose group is a load() and
// a store() gets one() and wide() from TwoGroups.
//
// The output goes through a store policy: OrdinaryStores, or StreamingStores, which write
// whole aligned blocks with non-temporal stores whatever the destination's alignment, each
// block realigned in registers from the two outputs it straddles, and only the partial
// blocks at the two ends of a run of output (a row, or rows without gaps between them) with
// ordinary stores. Non-temporal stores are weakly ordered: the caller fences them.
//
// Every file that includes this header is compiled for its own instruction set, so all
// that is defined here has internal linkage (the unnamed namespace): each file gets its
// own copy. Were it inline with external linkage, a build that does not inline it (-O0)
// would leave one weak definition per file, and the linker would keep one of them for all:
// an AVX-512 copy of a store policy run by the AVX2 kernels on a CPU without AVX-512.
#ifndef QUENDRAL_X86_ROW_WALKER_H
#define QUENDRAL_X86_ROW_WALKER_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../kernels.h"

namespace quendral {
namespace x86 {
namespace {

// The steps of a Group that converts one group as
//   Loaded load(const uint8_t* src) const;            all 40 bytes of the group
//   void store(const Loaded&, Out& out) const;        its kDstGroupBytes output bytes
// TwoGroups loads both groups of a wide step before it stores either.
template <class Group>
class TwoGroups : public Group {
 public:
  static constexpr int kWideGroups = 2;
  template <class Out>
  void one(const uint8_t* src, Out& out) const {
    this->store(this->load(src), out);
  }
  template <class Out>
  void wide(const uint8_t* src, Out& out) const {
    const auto first = this->load(src);
    const auto second = this->load(src + kGroupBytes);
    this->store(first, out);
    this->store(second, out);
  }
};

// The groups of one row: wide steps while they fit, then single groups, so that the end
// of a row never takes a byte past the row.
template <class Step, class Out>
inline void convert_row(const Step& step, const uint8_t*& src, Out& out, int groups) {
  for (; groups >= Step::kWideGroups; groups -= Step::kWideGroups) {
    step.wide(src, out);
    src += Step::kWideGroups * kGroupBytes;
  }
  if constexpr (Step::kWideGroups > 1) {
    for (; groups > 0; --groups) {
      step.one(src, out);
      src += kGroupBytes;
    }
  }
}

// The rows kernel of kernels.h around one Step and a store policy made on `dst`.
template <class Out, class Step>
inline void convert_rows(const Step& step, const uint8_t* src, uint8_t* dst, int width, int rows,
                         ptrdiff_t src_skip, ptrdiff_t dst_skip) {
  const int groups = width / kGroupSamples;
  Out out(dst);
  for (;;) {
    convert_row(step, src, out, groups);
    if (--rows <= 0) break;
    src += src_skip;
    out.skip(dst_skip);
  }
  out.finish();
}

// The split kernel of kernels.h around one Step: one row, its U and V output each through
// a store policy of its own.
template <class Out>
struct SplitStores {
  SplitStores(uint8_t* dst_u, uint8_t* dst_v) : u(dst_u), v(dst_v) {}
  void finish() {
    u.finish();
    v.finish();
  }
  Out u, v;
};

template <class Out, class Step>
inline void convert_split(const Step& step, const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v,
                          int width) {
  SplitStores<Out> out(dst_u, dst_v);
  convert_row(step, src, out, width / kGroupSamples);
  out.finish();
}

inline void store_unaligned(uint8_t* dst, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}
#if defined(__AVX2__)
inline void store_unaligned(uint8_t* dst, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}
#endif
#if defined(__AVX512F__)
inline void store_unaligned(uint8_t* dst, __m512i v) { _mm512_storeu_si512(dst, v); }
#endif

class OrdinaryStores {
 public:
  explicit OrdinaryStores(uint8_t* dst) : at_(dst) {}
  template <class Vector>
  void put(Vector v) {
    store_unaligned(at_, v);
    at_ += sizeof(Vector);
  }
  void skip(ptrdiff_t bytes) { at_ += bytes; }
  void finish() {}

 private:
  uint8_t* at_;
};

// Copies `bytes` (0 to 63) bytes with a few moves, overlapping inside the range.
inline void copy_short(uint8_t* to, const uint8_t* from, size_t bytes) {
  for (size_t size = 32; size >= 1; size /= 2) {
    if (bytes >= size) {
      memcpy(to, from, size);
      memcpy(to + bytes - size, from + bytes - size, size);
      return;
    }
  }
}

// The shuffles of Sse(shift): byte k of the one that takes the last `shift` bytes of a to
// the front is byte 16 - shift + k of this table (bytes 0..15, then zeroing indexes 0x80),
// byte k of the one that puts the first bytes of b behind them byte 32 - shift + k.
alignas(16) constexpr uint8_t kJoinShuffles[48] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

// The registers StreamingStores realigns and streams: the 16 bytes of an SSE register,
// with byte shuffles, or (AVX-512 VBMI) a whole 64-byte line, with a two-register permute.
// Realigner r(shift) gives r.join(a, b): the last `shift` bytes of a, then the first
// kBytes - shift bytes of b.
struct Sse {
  using Vector = __m128i;
  static constexpr size_t kBytes = 16;
  explicit Sse(size_t shift)
      : from_a_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kJoinShuffles + 16 - shift))),
        from_b_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kJoinShuffles + 32 - shift))) {}
  __m128i join(__m128i a, __m128i b) const {
    return _mm_or_si128(_mm_shuffle_epi8(a, from_a_), _mm_shuffle_epi8(b, from_b_));
  }
  static void stream(uint8_t* to, __m128i v) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
  }
  // Bytes [first, first + count) of v to `to`, with ordinary stores.
  static void store_part(uint8_t* to, __m128i v, size_t first, size_t count) {
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
    copy_short(to, bytes + first, count);
  }
  __m128i from_a_, from_b_;
};

#if defined(__AVX512VBMI__)
// Byte k holds k + `first`: the permute index that takes 64 bytes from byte `first` on.
inline __m512i byte_indexes_from(size_t first) {
  return _mm512_add_epi8(
      _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                      44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                      25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                      4, 3, 2, 1, 0),
      _mm512_set1_epi8(static_cast<char>(first)));
}

struct Avx512 {
  using Vector = __m512i;
  static constexpr size_t kBytes = 64;
  explicit Avx512(size_t shift) : index_(byte_indexes_from(64 - shift)) {}
  __m512i join(__m512i a, __m512i b) const { return _mm512_permutex2var_epi8(a, index_, b); }
  static void stream(uint8_t* to, __m512i v) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to), v);
  }
  static void store_part(uint8_t* to, __m512i v, size_t first, size_t count) {
    // Bytes moved down to the start, then a byte-masked store of `count` of them.
    const __m512i down = _mm512_permutexvar_epi8(byte_indexes_from(first), v);
    const __mmask64 mask = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    _mm512_mask_storeu_epi8(to, mask, down);
  }
  __m512i index_;
};
#endif

template <class Register>
class StreamingStores {
 public:
  static constexpr size_t kBytes = Register::kBytes;
  using Vector = typename Register::Vector;

  explicit StreamingStores(uint8_t* dst) : join_(0) { start(dst); }

  // Output vector k of a run that begins `shift_` bytes into a block straddles blocks k
  // and k + 1 (counted from the block the run begins in): block k + 1 begins with its
  // last shift_ bytes, and is streamed once the next output completes it.
  void put(Vector v) {
    if (shift_ == 0) {
      Register::stream(at_, v);
    } else if (have_last_) {
      Register::stream(at_ - shift_, join_.join(last_, v));
    } else {  // the run's first block, of which it owns only the end
      Register::store_part(at_, v, 0, kBytes - shift_);
    }
    last_ = v;
    have_last_ = true;
    at_ += kBytes;
  }
#if defined(__AVX2__) && !defined(__AVX512VBMI__)
  void put(__m256i v) {  // as two SSE registers
    put(_mm256_castsi256_si128(v));
    put(_mm256_extracti128_si256(v, 1));
  }
#endif
#if defined(__AVX512VBMI__)
  // Less than a line: only ever at the end of a row (the groups left after a row's last
  // wide step). It ends the run; any output after it starts a new one.
  void put(__m256i part) { put_part(_mm512_castsi256_si512(part), 32); }
  void put(__m128i part) { put_part(_mm512_castsi128_si512(part), 16); }
#endif

  // The next row, `bytes` past the end of this one: a run of its own unless it follows
  // without a gap.
  void skip(ptrdiff_t bytes) {
    if (bytes == 0) return;
    finish();
    start(at_ + bytes);
  }

  // The last output's bytes in the run's last block.
  void finish() {
    if (have_last_ && shift_ != 0)
      Register::store_part(at_ - shift_, last_, kBytes - shift_, shift_);
    have_last_ = false;
  }

 private:
#if defined(__AVX512VBMI__)
  // The first `bytes` bytes of v, then a new run.
  void put_part(__m512i v, size_t bytes) {
    if (shift_ == 0 || !have_last_) {
      Register::store_part(at_, v, 0, bytes);
    } else {
      // The last output's last shift_ bytes, then these: a whole block if they make one.
      const __m512i block = join_.join(last_, v);
      if (shift_ + bytes >= kBytes) {
        Register::stream(at_ - shift_, block);
        Register::store_part(at_ - shift_ + kBytes, v, kBytes - shift_, shift_ + bytes - kBytes);
      } else {
        Register::store_part(at_ - shift_, block, 0, shift_ + bytes);
      }
    }
    start(at_ + bytes);
  }
#endif

  void start(uint8_t* run) {
    at_ = run;
    shift_ = reinterpret_cast<uintptr_t>(run) % kBytes;
    last_ = Vector{};
    have_last_ = false;
    if (shift_ != 0) join_ = Register(shift_);
  }

  Register join_;
  uint8_t* at_;   // where the next output goes
  size_t shift_;  // the run's first byte, from the start of its block
  Vector last_;
  bool have_last_;  // last_ holds output whose last shift_ bytes are not written yet
};

}  // namespace
}  // namespace x86
}  // namespace quendral

#endif
