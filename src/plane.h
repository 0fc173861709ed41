// The plane walker: the rows of a plane through a kernel set's kernel for their
// operation, partial groups included. Both libraries convert every plane through it.
#ifndef QUENDRAL_PLANE_H
#define QUENDRAL_PLANE_H

#include <stddef.h>
#include <stdint.h>

#include "dispatch.h"

namespace quendral {

// What a plane's rows become.
enum class RowOp : uint8_t {
  k10to16,          // packed into sample << 6
  k10to16lsb,       // packed into the sample
  k10to8,           // packed into sample >> 2
  k10to16lsbSplit,  // a packed chroma row into a U row and a V row of samples
  k10to8Split,      // ... of sample >> 2
  k16msbto10,       // words of sample << 6 into packed
  k16lsbto10,       // words of the sample into packed
  k8to10,           // bytes of sample >> 2 into packed
  k16lsbto10Merge,  // a U row and a V row of samples into a packed chroma row
  k8to10Merge,      // ... of sample >> 2
};

// One plane's rows: `rows` rows of `samples` samples (the packed side's row: a chroma row
// counts U and V), row r read at src[0] + r x src_stride[0] and written at dst[0] + r x
// dst_stride[0]. A split writes its V row at dst[1] + r x dst_stride[1], a merge reads its
// V row at src[1] + r x src_stride[1]; unused, they are null. Only the row bytes are
// touched, never the gaps between rows: a packed row is ceil(10 n / 8) bytes, its last
// byte's bits after the last sample written as zeros.
struct PlaneJob {
  RowOp op;
  int64_t samples;
  int64_t rows;
  const uint8_t* src[2];
  ptrdiff_t src_stride[2];
  uint8_t* dst[2];
  ptrdiff_t dst_stride[2];
};

enum class Stores : uint8_t {
  kOrdinary,   // through the caches
  kStreaming,  // the set's non-temporal stores where it has them for the operation
};

// Converts the jobs' rows with `set`'s kernels: whole groups straight through the kernel,
// a row's partial last group through the same operation's ordinary kernel on a zero-padded
// copy. Rows are converted in ascending order, and each row's source bytes are all read
// before the next row is written. Streamed stores are fenced before it returns.
void convert_planes(const KernelSet& set, Stores stores, const PlaneJob* jobs, int count);

// `p` moved by `bytes`, in address arithmetic: a 64-bit distance, on a 32-bit target too,
// whose true result lies in the caller's buffer, added or subtracted so that nothing wraps.
template <typename Byte>
Byte* advance(Byte* p, int64_t bytes) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<Byte*>(bytes >= 0 ? at + static_cast<uintptr_t>(bytes)
                                            : at - static_cast<uintptr_t>(-bytes));
}

// b - a as a signed number, computed without unsigned wraparound (as an integer-overflow
// sanitizer checks it).
inline int64_t distance(const void* a, const void* b) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(a), to = reinterpret_cast<uintptr_t>(b);
  return to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to);
}

}  // namespace quendral

#endif
