// The conversion kernels, one signature for every instruction set, and the kernel sets.
//
// A rows kernel converts `rows` rows (at least 1) of `width` samples each, `width` a
// positive multiple of 32, group after group in ascending address order; after the last
// group of a row it adds `src_skip` and `dst_skip` to its source and destination
// positions. The portable kernels read each group's 40 source bytes before they write any
// of its output, so they are exact however the buffers overlap. The SIMD kernels read a
// later group before writing an earlier one: the plane walker gives them only calls whose
// writes never land on a source byte still to be read (plane.cc).
#ifndef QUENDRAL_KERNELS_H
#define QUENDRAL_KERNELS_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

// The function type every kernel has, and a pointer to one.
typedef void convert_rows_kernel(const uint8_t* src, uint8_t* dst, int width, int rows,
                                 ptrdiff_t src_skip, ptrdiff_t dst_skip);
typedef convert_rows_kernel* convert_rows_fn;

// Portable reference kernels: plain C++, any CPU.
convert_rows_kernel convert10to16_c;
convert_rows_kernel convert10to8_c;

#if defined(__arm__) || defined(__aarch64__)
// NEON (src/arm/convert_neon.S for 32-bit ARM, src/aarch64/convert_neon.S): two groups in
// flight.
convert_rows_kernel convert10to16_neon;
convert_rows_kernel convert10to8_neon;
#endif

#if defined(__x86_64__)
// x86-64 (src/x86/), one file per instruction set: each kernel, and the same row loop
// with streaming stores (_streaming): non-temporal stores, which write whole blocks to
// memory without reading them first and leave them out of the caches, realigned in
// registers for any destination address; the partial blocks at the two ends of each run of
// output (a row, or rows without gaps) go through the caches. They are weakly ordered: the
// walker fences them before the call returns.
convert_rows_kernel convert10to16_ssse3;
convert_rows_kernel convert10to8_ssse3;
convert_rows_kernel convert10to16_ssse3_streaming;
convert_rows_kernel convert10to8_ssse3_streaming;
convert_rows_kernel convert10to16_avx2;
convert_rows_kernel convert10to8_avx2;
convert_rows_kernel convert10to16_avx2_streaming;
convert_rows_kernel convert10to8_avx2_streaming;
convert_rows_kernel convert10to16_avx512;
convert_rows_kernel convert10to8_avx512;
convert_rows_kernel convert10to16_avx512_streaming;
convert_rows_kernel convert10to8_avx512_streaming;
#endif

}  // extern "C"

namespace quendral {

struct KernelSet {
  const char* name;  // the value of QUENDRAL_CPU that selects it
  convert_rows_fn to16;
  convert_rows_fn to8;
  // The same with streaming stores, for frames whose output is not read soon
  // (Geometry::streaming); null for a set that always stores through the caches.
  convert_rows_fn to16_streaming;
  convert_rows_fn to8_streaming;
};

// The kernel sets this build carries, the portable one first and the fastest last; each
// needs what the ones before it need and more. Returns their number.
int built_kernel_sets(const KernelSet* const** sets);

// The leading part of the built sets that the running CPU can execute (at least the
// portable one). Returns their number.
int usable_kernel_sets(const KernelSet* const** sets);

// The set the exported functions use: the fastest usable one, or the one that
// QUENDRAL_CPU names if that is usable and lower. Chosen once per process.
const KernelSet& active_kernels();

// The choice behind active_kernels(), for a given QUENDRAL_CPU value (null: unset).
const KernelSet& choose_kernels(const char* requested);

// The same choice on a CPU that runs only the first `usable` built sets: a name of a
// later set, or an unknown name, gives the last of them.
const KernelSet& choose_kernels(const char* requested, int usable);

}  // namespace quendral

#endif
