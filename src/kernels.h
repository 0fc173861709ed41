// The conversion kernels, one signature for every instruction set.
//
// A rows kernel converts `rows` rows (at least 1) of `width` samples each, `width` a
// positive multiple of 32: group after group in ascending address order, each group's 40
// source bytes read before any of its output is written. After the last group of a row it
// adds `src_skip` and `dst_skip` to its source and destination positions. That order is
// what in-place and overlapping conversions rely on.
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
// flight, each read before the one before it is stored (for calls whose writes stay
// behind their reads).
convert_rows_kernel convert10to16_neon;
convert_rows_kernel convert10to8_neon;
#endif

#if defined(__x86_64__)
// x86-64 (src/x86/): per instruction set, a group-by-group kernel, and for calls whose
// writes stay behind their reads kernels that load two groups before storing (_2x), with
// ordinary or non-temporal (_stream) stores. SSSE3 gains nothing from more groups in flight.
convert_rows_kernel convert10to16_ssse3;
convert_rows_kernel convert10to16_ssse3_stream;
convert_rows_kernel convert10to8_ssse3;
convert_rows_kernel convert10to8_ssse3_stream;
convert_rows_kernel convert10to16_avx2;
convert_rows_kernel convert10to16_avx2_2x;
convert_rows_kernel convert10to16_avx2_2x_stream;
convert_rows_kernel convert10to8_avx2;
convert_rows_kernel convert10to8_avx2_2x;
convert_rows_kernel convert10to8_avx2_2x_stream;
convert_rows_kernel convert10to16_avx512;
convert_rows_kernel convert10to16_avx512_2x;
convert_rows_kernel convert10to16_avx512_2x_stream;
convert_rows_kernel convert10to8_avx512;
convert_rows_kernel convert10to8_avx512_2x;
convert_rows_kernel convert10to8_avx512_2x_stream;
#endif

}  // extern "C"

namespace quendral {

// The kernels of one output format, for one instruction set. Kernels that keep several
// groups in flight (`fast`, `streaming`) read a later group before writing an earlier one,
// so the plane walker gives them only calls whose writes never land on a source byte
// still to be read: separate buffers, or 8-bit output over its own source (plane.cc).
struct FormatKernels {
  convert_rows_fn in_order;   // group by group, read before write: exact for any overlap
  convert_rows_fn fast;       // ordinary stores
  convert_rows_fn streaming;  // non-temporal stores: for frames above
                              // kStreamingFrameBytes (plane.h), whose output is not read soon
};

struct KernelSet {
  const char* name;  // the value of QUENDRAL_CPU that selects it
  FormatKernels to16;
  FormatKernels to8;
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
