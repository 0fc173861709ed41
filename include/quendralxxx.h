/*
 * libquendralxxx: packed 10-bit 4:2:0 frames to 16-bit (P010) or 8-bit (NV12) samples.
 * For C (C99 or later, GCC or clang) and C++.
 *
 * Frame. A frame of `height` rows is a full-height plane followed by a half-height plane of
 * the same row length at the same stride: R = floor(1.5 x `height`) rows of `width`
 * samples, all alike. A source row holds `width` 10-bit samples packed least significant
 * bit first, four samples in five bytes (sample k is bits 10k..10k+9 of the row's bit
 * stream): ceil(10 x `width` / 8) bytes. An output row is 2 x `width` bytes (16-bit) or
 * `width` bytes (8-bit).
 *
 * Odd sizes. A 4:2:0 frame of odd `height` has ceil(height / 2) chroma rows, and one of odd
 * `width` chroma rows of 2 x ceil(width / 2) samples; these functions convert
 * floor(height / 2) chroma rows of `width` samples, so they miss the last chroma row or the
 * last sample of each chroma row. Separate planes, odd sizes, slices k of n and the other
 * layouts of the family (planar, 8-bit, 4:2:2) are libquendral's: quendral.h.
 *
 * Buffers. Row r (from 0) is read at src + r x `src_stride` and written at
 * dst + r x `dst_stride`; a negative stride runs the rows towards lower addresses from the
 * pointer, each row still running upwards. Each buffer must span (R - 1) x |stride| + row
 * bytes: for a non-negative stride from the pointer up, for a negative one from
 * pointer - (R - 1) x |stride| up to pointer + row bytes. A call touches only the row bytes
 * of the rows it converts: gap bytes between rows are neither read nor written.
 * Nothing needs to be aligned; strides may be zero or overlap rows. `src` is only read (it
 * is not const because the exported names encode the parameter types and must stay).
 *
 * Slices (`part`, QUENDRAL_PART_*). 1 and 2 convert the first and second half of the R
 * rows, 3 to 6 the four quarters, any other value the whole frame: slice k of n converts
 * rows floor(k R / n) to floor((k + 1) R / n) - 1, so the halves, or the quarters, tile any
 * frame on whole rows and together write what one whole-frame call writes.
 *
 * Threads. The functions keep no state, take no locks and start no threads: calls on
 * buffers that do not overlap may run at once. The slices of one frame may run at once,
 * one call per slice (halves or quarters, never a half and a quarter of one frame):
 * - with separate source and destination buffers, when each stride is at least its row;
 * - in place (8-bit), when the strides are equal and at least the packed row
 *   ceil(10 x `width` / 8).
 * Slices converted in place otherwise (a `dst_stride` below `src_stride`, or equal strides
 * from `width` up to the packed row) must run one after another in ascending order: a
 * slice's output reaches into the source rows of the slice before it.
 *
 * Stores. On x86-64 the library itself decides whether a frame is written with non-temporal
 * stores, which bypass the caches (for frames far larger than them whose rows leave no
 * gaps); a call that streams fences its stores before it returns.
 *
 * Refusals. There are no error codes. A `width` or `height` that is not positive, and
 * quendralxxx() with `src` equal to `dst`, convert nothing and write one line to stderr
 * (on Android, stderr goes nowhere unless the process redirects it).
 *
 * Kernels. The fastest instruction set the CPU runs is chosen at the first call. The
 * environment variable QUENDRAL_CPU can force a lower one (portable; neon on ARM; ssse3,
 * avx2, avx512 on x86-64), for tests and for chasing a problem; a name above what the CPU
 * runs, or an unknown one, leaves the fastest.
 */
#ifndef QUENDRALXXX_H
#define QUENDRALXXX_H

#if defined(_WIN32)
#define QUENDRALXXX_API
#else
#define QUENDRALXXX_API __attribute__((visibility("default")))
#endif

/* Values of `part`. Any value outside 1 to 6 converts the whole frame. */
enum {
  QUENDRAL_PART_WHOLE = 0,
  QUENDRAL_PART_FIRST_HALF = 1,
  QUENDRAL_PART_SECOND_HALF = 2,
  QUENDRAL_PART_FIRST_QUARTER = 3,
  QUENDRAL_PART_SECOND_QUARTER = 4,
  QUENDRAL_PART_THIRD_QUARTER = 5,
  QUENDRAL_PART_FOURTH_QUARTER = 6
};

/*
 * The two functions have C++ linkage: they are exported as _Z11quendralxxxPhS_iiiii and
 * _Z15quendralxxx7402PhS_iiiii, the names that encode their parameters. C declares them
 * under those names with an asm label (GCC and clang), so a C program calls the very same
 * symbols.
 */
#if defined(__cplusplus)
#define QUENDRALXXX_EXPORTED_AS(symbol)
extern "C++" {
#elif defined(__GNUC__)
#define QUENDRALXXX_LABEL_STRING(prefix) #prefix
#define QUENDRALXXX_LABEL(prefix) QUENDRALXXX_LABEL_STRING(prefix)
/* The symbol as the assembler sees it: after the target's label prefix (none on ELF). */
#define QUENDRALXXX_EXPORTED_AS(symbol) __asm__(QUENDRALXXX_LABEL(__USER_LABEL_PREFIX__) symbol)
#else
#error "quendralxxx.h from C needs GCC or clang: only their asm labels reach the C++ symbols"
#define QUENDRALXXX_EXPORTED_AS(symbol)
#endif

/* Each sample becomes a little-endian 16-bit word holding sample x 64 (P010 layout).
 * `src` equal to `dst` is refused before anything else is looked at: nothing is touched
 * and the 55 bytes "zq_debug convert10to16_neon src can't same as dst !!! \n" go to stderr.
 * That text, its name of a NEON routine on every CPU and its grammar included, is what
 * this function has always written, and callers match it byte for byte. Buffers that
 * overlap at another address are converted as if group by group (32 samples) in
 * ascending order. */
QUENDRALXXX_API void quendralxxx(unsigned char* src, unsigned char* dst, int width, int height,
                                 int src_stride, int dst_stride, int part)
    QUENDRALXXX_EXPORTED_AS("_Z11quendralxxxPhS_iiiii");

/* Each sample becomes one byte holding its top eight bits, sample >> 2 (NV12 layout):
 * truncated, with no rounding and no dither (the bytes of GStreamer's videoconvert
 * dither=none). In place (`dst` equal to `src`), a call
 * writes what it would write into a separate buffer when `dst_stride` <= `src_stride` and
 * `src_stride` >= `width`; for its slices see Threads above. Other overlaps are converted
 * as if group by group in ascending order. */
QUENDRALXXX_API void quendralxxx7402(unsigned char* src, unsigned char* dst, int width, int height,
                                     int src_stride, int dst_stride, int part)
    QUENDRALXXX_EXPORTED_AS("_Z15quendralxxx7402PhS_iiiii");

#if defined(__cplusplus)
} /* extern "C++" */
#endif

#endif
