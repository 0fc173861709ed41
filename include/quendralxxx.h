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
 * last sample of each chroma row. Convert such frames with quendralxxx_frame() or
 * quendralxxx7402_frame(), which take the two planes separately.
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
 * QUENDRAL_PART_WHOLE_STREAMING converts the whole frame too, and only changes the stores
 * (below).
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
 * Stores. On x86-64 a frame whose destination spans more than QUENDRAL_STREAMING_BYTES
 * (8 MiB) is written with non-temporal stores, which bypass the caches (the call fences
 * them before it returns): its output is not in the cache for the next stage, which for a
 * frame that large it would mostly not be anyway. The span is the whole frame's,
 * R x |dst_stride|, whatever `part` selects, so every slice of a frame is stored alike, at
 * any alignment of `dst` and any stride. A caller that cuts a larger frame into calls of
 * its own passes QUENDRAL_PART_WHOLE_STREAMING to have each call streamed whatever its own
 * size. Calls whose output could land on source bytes not yet read (overlapping buffers,
 * other than 8-bit in place) are converted group by group with ordinary stores, and
 * QUENDRAL_CPU=portable never streams.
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

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define QUENDRALXXX_API
#else
#define QUENDRALXXX_API __attribute__((visibility("default")))
#endif

/* Values of `part`. Any value outside 1 to 6 converts the whole frame;
 * QUENDRAL_PART_WHOLE_STREAMING also asks for non-temporal stores (see Stores above). */
enum {
  QUENDRAL_PART_WHOLE = 0,
  QUENDRAL_PART_FIRST_HALF = 1,
  QUENDRAL_PART_SECOND_HALF = 2,
  QUENDRAL_PART_FIRST_QUARTER = 3,
  QUENDRAL_PART_SECOND_QUARTER = 4,
  QUENDRAL_PART_THIRD_QUARTER = 5,
  QUENDRAL_PART_FOURTH_QUARTER = 6,
  QUENDRAL_PART_WHOLE_STREAMING = 0x10000
};

/* Destinations that span more than this many bytes are written with non-temporal stores
 * on x86-64 (see Stores above). */
enum { QUENDRAL_STREAMING_BYTES = 8 << 20 };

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
 * dither=none, not of its default, which dithers). In place (`dst` equal to `src`), a call
 * writes what it would write into a separate buffer when `dst_stride` <= `src_stride` and
 * `src_stride` >= `width`; for its slices see Threads above. Other overlaps are converted
 * as if group by group in ascending order. */
QUENDRALXXX_API void quendralxxx7402(unsigned char* src, unsigned char* dst, int width, int height,
                                     int src_stride, int dst_stride, int part)
    QUENDRALXXX_EXPORTED_AS("_Z15quendralxxx7402PhS_iiiii");

#if defined(__cplusplus)
} /* extern "C++" */
#endif

/*
 * Planes at any address and any row count, over the two functions above (inline: the
 * library exports nothing more).
 *
 * The functions above convert floor(1.5 x height) rows from one pointer at one stride:
 * every row count except 3k + 2, and the chroma plane must follow the luma plane at the
 * same stride. These convert `rows` rows, or a 4:2:0 frame whose luma and chroma planes
 * each have their own pointer and stride in the source and in the destination (padded
 * planes, separate allocations, a layout described by plane offsets and strides).
 *
 *   // 853 x 481 as GStreamer lays it out: packed rows of 1070 bytes with the chroma plane
 *   // 482 rows in, into P010 rows of 1708 bytes, the chroma plane again 482 rows in.
 *   quendralxxx_frame(in, 1070, in + 1070 * 482, 1070,
 *                     out, 1708, out + 1708 * 482, 1708, 853, 481, 0, 1);
 *
 * (`slice` 0 of `slices` 1 is the whole frame; C++ callers may leave the two out.)
 *
 * A frame of width w and height h is h luma rows of w samples and ceil(h / 2) chroma rows
 * of 2 x ceil(w / 2) samples (Cb and Cr interleaved, one pair per two luma columns), so an
 * odd width or height loses no sample. Rows are as above: ceil(10 x samples / 8) packed
 * bytes, 2 bytes (16-bit) or 1 byte (8-bit) per output sample; only those bytes of each row
 * are read or written, and a negative stride runs the rows towards lower addresses.
 *
 * Each returns false and converts nothing when its arguments describe no conversion (a
 * width or height that is not positive, a negative row count, a slice outside 0 to
 * slices - 1) or, for the 16-bit output, when a row would be converted onto its own first
 * byte (16-bit output is longer than its source, so such a row would overwrite source
 * bytes before they are read; src == dst is the usual case). They write nothing to stderr.
 *
 * Slices: with `slices` n > 1, a frame call converts only slice `slice` k: luma rows
 * floor(k h / n) to floor((k + 1) h / n) - 1 and chroma rows floor(k c / n) to
 * floor((k + 1) c / n) - 1, c = ceil(h / 2). The n slices of a frame together convert it
 * exactly, and may run at once on separate threads when no two of them share a byte
 * (separate source and destination, each stride at least its row length). In place (8-bit,
 * destination plane equal to source plane), the rules of quendralxxx7402 hold plane by
 * plane.
 *
 * Stores: as for the functions above, judged by the whole frame's destination,
 * h x |dst_stride_y| + ceil(h / 2) x |dst_stride_uv| for a frame and rows x |dst_stride|
 * for rows: above QUENDRAL_STREAMING_BYTES every call of every slice is streamed, below
 * it none, whatever the slice count.
 */

/*
 * One implementation of the plane functions for both languages: `static inline` in C,
 * `inline` in C++ (the same definition in every translation unit), C++'s casts and
 * default arguments where the language has them.
 */
#if defined(__cplusplus)
#define QUENDRALXXX_INLINE inline
#define QUENDRALXXX_DEFAULT(value) = value
#define QUENDRALXXX_CAST(type, value) static_cast<type>(value)
#define QUENDRALXXX_ADDRESS(pointer) reinterpret_cast<uintptr_t>(pointer)
#define QUENDRALXXX_WRITABLE(pointer) const_cast<unsigned char*>(pointer)
#else
#define QUENDRALXXX_INLINE static inline
#define QUENDRALXXX_DEFAULT(value)
#define QUENDRALXXX_CAST(type, value) ((type)(value))
#define QUENDRALXXX_ADDRESS(pointer) ((uintptr_t)(pointer))
#define QUENDRALXXX_WRITABLE(pointer) ((unsigned char*)(pointer))
#endif

/* What follows up to the four plane functions is their machinery, not the interface. */
typedef void quendralxxx_detail_conversion(unsigned char*, unsigned char*, int, int, int, int, int);

/* b - a as a signed number, computed without unsigned wraparound (as an
 * integer-overflow sanitizer checks it): the pointers lie in one buffer. */
QUENDRALXXX_INLINE int64_t quendralxxx_detail_distance(const unsigned char* a,
                                                       const unsigned char* b) {
  const uintptr_t from = QUENDRALXXX_ADDRESS(a), to = QUENDRALXXX_ADDRESS(b);
  return to >= from ? QUENDRALXXX_CAST(int64_t, to - from) : -QUENDRALXXX_CAST(int64_t, from - to);
}

/* Whether a 16-bit conversion would write row r onto its own first byte, for some r in
 * [0, rows): src + r src_stride == dst + r dst_stride. */
QUENDRALXXX_INLINE bool quendralxxx_detail_row_onto_itself(const unsigned char* src, int src_stride,
                                                           const unsigned char* dst, int dst_stride,
                                                           int64_t rows) {
  const int64_t gap = quendralxxx_detail_distance(src, dst);
  const int64_t step = QUENDRALXXX_CAST(int64_t, src_stride) - dst_stride;
  int64_t r;
  if (step == 0) return gap == 0;
  if (gap % step != 0) return false;
  r = gap / step;
  return r >= 0 && r < rows;
}

/* |stride| bytes for each of `rows` rows. */
QUENDRALXXX_INLINE int64_t quendralxxx_detail_span_bytes(int64_t rows, int stride) {
  return rows * (stride < 0 ? -QUENDRALXXX_CAST(int64_t, stride) : stride);
}

/* The `part` for every call of a conversion whose destination spans `bytes`: the
 * library judges each call by its own rows, so a frame cut into calls says so itself. */
QUENDRALXXX_INLINE int quendralxxx_detail_part_for(int64_t bytes) {
  return bytes > QUENDRAL_STREAMING_BYTES ? QUENDRAL_PART_WHOLE_STREAMING : QUENDRAL_PART_WHOLE;
}

/* One exported call converting exactly `rows` rows (rows a count that floor(1.5 h) gives:
 * not 2 modulo 3). */
QUENDRALXXX_INLINE void quendralxxx_detail_call(quendralxxx_detail_conversion* convert,
                                                const unsigned char* src, int src_stride,
                                                unsigned char* dst, int dst_stride, int width,
                                                int64_t rows, int part) {
  const int height = QUENDRALXXX_CAST(int, (2 * rows + 1) / 3); /* floor(1.5 x height) == rows */
  convert(QUENDRALXXX_WRITABLE(src), dst, width, height, src_stride, dst_stride, part);
}

/* Rows [first, first + count) of a plane. A count of 3k + 2, which no height gives, is
 * 3k + 1 rows and then the last one. */
QUENDRALXXX_INLINE void quendralxxx_detail_convert_rows(quendralxxx_detail_conversion* convert,
                                                        const unsigned char* src, int src_stride,
                                                        unsigned char* dst, int dst_stride,
                                                        int width, int64_t first, int64_t count,
                                                        int part) {
  int64_t head;
  if (count <= 0) return;
  src += QUENDRALXXX_CAST(ptrdiff_t, first * src_stride);
  dst += QUENDRALXXX_CAST(ptrdiff_t, first * dst_stride);
  head = count % 3 == 2 ? count - 1 : count;
  quendralxxx_detail_call(convert, src, src_stride, dst, dst_stride, width, head, part);
  if (head != count) {
    quendralxxx_detail_call(convert, src + QUENDRALXXX_CAST(ptrdiff_t, head * src_stride),
                            src_stride, dst + QUENDRALXXX_CAST(ptrdiff_t, head * dst_stride),
                            dst_stride, width, 1, part);
  }
}

/* Slice k of n of a plane of `rows` rows: rows floor(k rows / n) to floor((k + 1) rows / n)
 * - 1. */
QUENDRALXXX_INLINE void quendralxxx_detail_convert_slice(quendralxxx_detail_conversion* convert,
                                                         const unsigned char* src, int src_stride,
                                                         unsigned char* dst, int dst_stride,
                                                         int width, int64_t rows, int slice,
                                                         int slices, int part) {
  const int64_t first = slice * rows / slices;
  const int64_t end = (slice + 1) * rows / slices;
  quendralxxx_detail_convert_rows(convert, src, src_stride, dst, dst_stride, width, first,
                                  end - first, part);
}

QUENDRALXXX_INLINE bool quendralxxx_detail_rows(quendralxxx_detail_conversion* convert,
                                                bool sixteen_bit, const unsigned char* src,
                                                int src_stride, unsigned char* dst, int dst_stride,
                                                int width, int count) {
  if (width <= 0 || count < 0) return false;
  if (sixteen_bit && quendralxxx_detail_row_onto_itself(src, src_stride, dst, dst_stride, count)) {
    return false;
  }
  quendralxxx_detail_convert_rows(
      convert, src, src_stride, dst, dst_stride, width, 0, count,
      quendralxxx_detail_part_for(quendralxxx_detail_span_bytes(count, dst_stride)));
  return true;
}

QUENDRALXXX_INLINE bool quendralxxx_detail_frame(quendralxxx_detail_conversion* convert,
                                                 bool sixteen_bit, const unsigned char* src_y,
                                                 int src_stride_y, const unsigned char* src_uv,
                                                 int src_stride_uv, unsigned char* dst_y,
                                                 int dst_stride_y, unsigned char* dst_uv,
                                                 int dst_stride_uv, int width, int height,
                                                 int slice, int slices) {
  int64_t chroma_rows, chroma_width;
  int part;
  if (width <= 0 || height <= 0 || slices < 1 || slice < 0 || slice >= slices) return false;
  chroma_rows = (QUENDRALXXX_CAST(int64_t, height) + 1) / 2;
  chroma_width = (QUENDRALXXX_CAST(int64_t, width) + 1) / 2 * 2;
  if (chroma_width > INT32_MAX ||
      (sixteen_bit &&
       (quendralxxx_detail_row_onto_itself(src_y, src_stride_y, dst_y, dst_stride_y, height) ||
        quendralxxx_detail_row_onto_itself(src_uv, src_stride_uv, dst_uv, dst_stride_uv,
                                           chroma_rows)))) {
    return false;
  }
  part = quendralxxx_detail_part_for(quendralxxx_detail_span_bytes(height, dst_stride_y) +
                                     quendralxxx_detail_span_bytes(chroma_rows, dst_stride_uv));
  quendralxxx_detail_convert_slice(convert, src_y, src_stride_y, dst_y, dst_stride_y, width, height,
                                   slice, slices, part);
  quendralxxx_detail_convert_slice(convert, src_uv, src_stride_uv, dst_uv, dst_stride_uv,
                                   QUENDRALXXX_CAST(int, chroma_width), chroma_rows, slice, slices,
                                   part);
  return true;
}

/* `rows` rows of `width` samples, packed 10-bit to 16-bit (P010) words. */
QUENDRALXXX_INLINE bool quendralxxx_rows(const unsigned char* src, int src_stride,
                                         unsigned char* dst, int dst_stride, int width, int rows) {
  return quendralxxx_detail_rows(quendralxxx, true, src, src_stride, dst, dst_stride, width, rows);
}

/* `rows` rows of `width` samples, packed 10-bit to 8-bit (NV12) bytes, truncated. */
QUENDRALXXX_INLINE bool quendralxxx7402_rows(const unsigned char* src, int src_stride,
                                             unsigned char* dst, int dst_stride, int width,
                                             int rows) {
  return quendralxxx_detail_rows(quendralxxx7402, false, src, src_stride, dst, dst_stride, width,
                                 rows);
}

/* A 4:2:0 frame, or slice `slice` of `slices`, into P010 planes. C callers pass `slice`
 * and `slices` (0 and 1 for the whole frame). */
QUENDRALXXX_INLINE bool quendralxxx_frame(const unsigned char* src_y, int src_stride_y,
                                          const unsigned char* src_uv, int src_stride_uv,
                                          unsigned char* dst_y, int dst_stride_y,
                                          unsigned char* dst_uv, int dst_stride_uv, int width,
                                          int height, int slice QUENDRALXXX_DEFAULT(0),
                                          int slices QUENDRALXXX_DEFAULT(1)) {
  return quendralxxx_detail_frame(quendralxxx, true, src_y, src_stride_y, src_uv, src_stride_uv,
                                  dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height, slice,
                                  slices);
}

/* A 4:2:0 frame, or slice `slice` of `slices`, into NV12 planes (truncated to the top eight
 * bits of each sample). C callers pass `slice` and `slices`. */
QUENDRALXXX_INLINE bool quendralxxx7402_frame(const unsigned char* src_y, int src_stride_y,
                                              const unsigned char* src_uv, int src_stride_uv,
                                              unsigned char* dst_y, int dst_stride_y,
                                              unsigned char* dst_uv, int dst_stride_uv, int width,
                                              int height, int slice QUENDRALXXX_DEFAULT(0),
                                              int slices QUENDRALXXX_DEFAULT(1)) {
  return quendralxxx_detail_frame(quendralxxx7402, false, src_y, src_stride_y, src_uv,
                                  src_stride_uv, dst_y, dst_stride_y, dst_uv, dst_stride_uv, width,
                                  height, slice, slices);
}

#endif
