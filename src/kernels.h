// The row kernels: their signatures and every kernel of every instruction set.
//
// A kernel converts whole groups: 32 samples of the packed side, 40 packed bytes. `width`
// counts the samples of the packed row (a chroma row counts its U and V samples together)
// and is a positive multiple of 32.
//
// - A rows kernel converts `rows` rows (at least 1) group after group in ascending address
//   order; after the last group of a row it adds `src_skip` and `dst_skip` to its source
//   and destination positions.
// - A split kernel converts one packed chroma row of interleaved U and V samples into a U
//   row and a V row of width / 2 samples each.
// - A merge kernel does the reverse: a U row and a V row of width / 2 samples each into
//   one packed chroma row, U first.
//
// The packing kernels (convert16msbto10, ...) are rows and merge kernels whose packed side
// is the destination: a group is then 32 samples of the source, 40 bytes of output.
//
// The portable kernels read each group's source bytes before they write any of its
// output, so they are exact however the buffers overlap. The SIMD kernels read a later
// group before writing an earlier one: the walker gives them only calls whose writes never
// land on a source byte still to be read (plane.cc).
#ifndef QUENDRAL_KERNELS_H
#define QUENDRAL_KERNELS_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef void convert_rows_kernel(const uint8_t* src, uint8_t* dst, int width, int rows,
                                 ptrdiff_t src_skip, ptrdiff_t dst_skip);
typedef convert_rows_kernel* convert_rows_fn;

typedef void split_row_kernel(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
typedef split_row_kernel* split_row_fn;

typedef void merge_row_kernel(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                              int width);
typedef merge_row_kernel* merge_row_fn;

// Each operation's kernels are named convert<from>to<to>[_split]_<set>:
//   10to16     packed into 16-bit words holding sample << 6 (P010, P210)
//   10to16lsb  packed into 16-bit words holding the sample (I010, I210)
//   10to8      packed into bytes holding sample >> 2 (NV12, NV16, I420, I422)
//   _split     a packed chroma row into its U and V rows (I010, I210, I420, I422)
// and the packing ones convert<from>to10[_merge]_<set>:
//   16msbto10  16-bit words holding sample << 6 into packed (word >> 6; P010, P210)
//   16lsbto10  16-bit words holding the sample into packed (word & 0x3FF; I010, I210)
//   8to10      bytes into packed, each byte x 4 (sample << 2; NV12, NV16, I420, I422)
//   _merge     a U row and a V row into one packed chroma row (I010, I210, I420, I422)

// Portable reference kernels: plain C++, any CPU (src/portable/).
convert_rows_kernel convert10to16_c;
convert_rows_kernel convert10to16lsb_c;
convert_rows_kernel convert10to8_c;
split_row_kernel convert10to16lsb_split_c;
split_row_kernel convert10to8_split_c;
convert_rows_kernel convert16msbto10_c;
convert_rows_kernel convert16lsbto10_c;
convert_rows_kernel convert8to10_c;
merge_row_kernel convert16lsbto10_merge_c;
merge_row_kernel convert8to10_merge_c;

#if defined(__arm__) || defined(__aarch64__)
// NEON (src/arm/convert_neon.S for 32-bit ARM, src/aarch64/convert_neon.S).
convert_rows_kernel convert10to16_neon;
convert_rows_kernel convert10to8_neon;
convert_rows_kernel convert10to16lsb_neon;
split_row_kernel convert10to16lsb_split_neon;
split_row_kernel convert10to8_split_neon;
convert_rows_kernel convert16msbto10_neon;
convert_rows_kernel convert16lsbto10_neon;
convert_rows_kernel convert8to10_neon;
merge_row_kernel convert16lsbto10_merge_neon;
merge_row_kernel convert8to10_merge_neon;
#endif

#if defined(__x86_64__)
// x86-64 (src/x86/), one file per instruction set: each kernel, and the same kernel with
// streaming stores (_streaming): non-temporal stores, which write whole blocks to memory
// without reading them first and leave them out of the caches, realigned in registers for
// any destination address; the partial blocks at the two ends of each run of output (a
// row, or rows without gaps) go through the caches. They are weakly ordered: the kernel
// set's fence orders them before a call returns. AVX-512 has streaming kernels for the
// 8-bit operations only: for the 16-bit ones its set streams with AVX2's, which ran as
// fast (dispatch.cc).
convert_rows_kernel convert10to16_ssse3;
convert_rows_kernel convert10to16lsb_ssse3;
convert_rows_kernel convert10to8_ssse3;
split_row_kernel convert10to16lsb_split_ssse3;
split_row_kernel convert10to8_split_ssse3;
convert_rows_kernel convert10to16_ssse3_streaming;
convert_rows_kernel convert10to16lsb_ssse3_streaming;
convert_rows_kernel convert10to8_ssse3_streaming;
split_row_kernel convert10to16lsb_split_ssse3_streaming;
split_row_kernel convert10to8_split_ssse3_streaming;
convert_rows_kernel convert10to16_avx2;
convert_rows_kernel convert10to16lsb_avx2;
convert_rows_kernel convert10to8_avx2;
split_row_kernel convert10to16lsb_split_avx2;
split_row_kernel convert10to8_split_avx2;
convert_rows_kernel convert10to16_avx2_streaming;
convert_rows_kernel convert10to16lsb_avx2_streaming;
convert_rows_kernel convert10to8_avx2_streaming;
split_row_kernel convert10to16lsb_split_avx2_streaming;
split_row_kernel convert10to8_split_avx2_streaming;
convert_rows_kernel convert10to16_avx512;
convert_rows_kernel convert10to16lsb_avx512;
convert_rows_kernel convert10to8_avx512;
split_row_kernel convert10to16lsb_split_avx512;
split_row_kernel convert10to8_split_avx512;
convert_rows_kernel convert10to8_avx512_streaming;
split_row_kernel convert10to8_split_avx512_streaming;
// The packing kernels (src/x86/pack_<set>.cc), ordinary stores only.
convert_rows_kernel convert16msbto10_ssse3;
convert_rows_kernel convert16lsbto10_ssse3;
convert_rows_kernel convert8to10_ssse3;
merge_row_kernel convert16lsbto10_merge_ssse3;
merge_row_kernel convert8to10_merge_ssse3;
convert_rows_kernel convert16msbto10_avx2;
convert_rows_kernel convert16lsbto10_avx2;
convert_rows_kernel convert8to10_avx2;
merge_row_kernel convert16lsbto10_merge_avx2;
merge_row_kernel convert8to10_merge_avx2;
// Orders the streaming stores before every later store (sfence; src/x86/fence.cc).
void quendral_x86_store_fence(void);
#endif

}  // extern "C"

namespace quendral {

// A group is 40 packed bytes holding 32 samples: the kernels' unit of work.
constexpr int kGroupSamples = 32;
constexpr int kGroupBytes = 40;

}  // namespace quendral

#endif
