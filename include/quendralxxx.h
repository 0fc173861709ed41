/*
 * libquendralxxx: packed 10-bit 4:2:0 frames to 16-bit (P010) or 8-bit (NV12) samples.
 *
 * A frame of `height` rows is a full-height plane followed by a half-height plane of the
 * same row length at the same stride: 1.5 x `height` rows (truncated) of `width` samples.
 * A source row holds `width` 10-bit samples packed least significant bit first, four
 * samples in five bytes; sample k is bits 10k..10k+9 of the row's bit stream.
 *
 * `part` selects what one call converts: 1 and 2 the first and second half of the rows,
 * 3 to 6 the four quarters, any other value the whole frame. Slices of one frame may be
 * converted at the same time from different threads (halves or quarters, not both).
 *
 * Strides are in bytes and may be negative, larger than a row (the gap bytes are neither
 * read nor written) or zero. No alignment is required. Only the ceil(10 x width / 8)
 * source bytes and the first 2 x width (16-bit) or width (8-bit) destination bytes of each
 * selected row are touched.
 *
 * The functions keep no state, allocate nothing and are safe to call from any thread.
 */
#ifndef QUENDRALXXX_H
#define QUENDRALXXX_H

#if defined(_WIN32)
#define QUENDRALXXX_API
#else
#define QUENDRALXXX_API __attribute__((visibility("default")))
#endif

/* Each sample becomes a little-endian 16-bit word holding sample x 64 (P010 layout).
 * `src` equal to `dst` is refused with a message on stderr; nothing is touched. */
QUENDRALXXX_API void quendralxxx(unsigned char* src, unsigned char* dst, int width, int height,
                                 int src_stride, int dst_stride, int part);

/* Each sample becomes one byte holding sample >> 2 (NV12 layout). `dst` may equal `src`
 * for in-place conversion when `dst_stride` <= `src_stride` and `src_stride` >= `width`. */
QUENDRALXXX_API void quendralxxx7402(unsigned char* src, unsigned char* dst, int width, int height,
                                     int src_stride, int dst_stride, int part);

#ifdef __cplusplus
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
 *                     out, 1708, out + 1708 * 482, 1708, 853, 481);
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
 */
#include <stddef.h>
#include <stdint.h>

namespace quendralxxx_detail {

typedef void exported_conversion(unsigned char*, unsigned char*, int, int, int, int, int);

/* Whether a 16-bit conversion would write row r onto its own first byte, for some r in
 * [0, rows): src + r src_stride == dst + r dst_stride. */
inline bool row_onto_itself(const unsigned char* src, int src_stride, const unsigned char* dst,
                            int dst_stride, int64_t rows) {
  /* The distance as a signed number of the pointers' own width, then widened. */
  const int64_t gap = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(dst) -
                                            reinterpret_cast<uintptr_t>(src));
  const int64_t step = static_cast<int64_t>(src_stride) - dst_stride;
  if (step == 0) return gap == 0;
  if (gap % step != 0) return false;
  const int64_t r = gap / step;
  return r >= 0 && r < rows;
}

/* One exported call converting exactly `rows` rows (rows a count that floor(1.5 h) gives:
 * not 2 modulo 3), or the slice `part` of them. */
inline void whole_frame_call(exported_conversion* convert, const unsigned char* src,
                             int src_stride, unsigned char* dst, int dst_stride, int width,
                             int64_t rows, int part) {
  const int height = static_cast<int>((2 * rows + 1) / 3); /* floor(1.5 x height) == rows */
  convert(const_cast<unsigned char*>(src), dst, width, height, src_stride, dst_stride, part);
}

/* Rows [first, first + count) of a plane. A count of 3k + 2, which no height gives, is
 * 3k + 1 rows and then the last one. */
inline void convert_rows(exported_conversion* convert, const unsigned char* src, int src_stride,
                         unsigned char* dst, int dst_stride, int width, int64_t first,
                         int64_t count) {
  if (count <= 0) return;
  src += static_cast<ptrdiff_t>(first * src_stride);
  dst += static_cast<ptrdiff_t>(first * dst_stride);
  const int64_t head = count % 3 == 2 ? count - 1 : count;
  whole_frame_call(convert, src, src_stride, dst, dst_stride, width, head, 0);
  if (head != count) {
    whole_frame_call(convert, src + static_cast<ptrdiff_t>(head * src_stride), src_stride,
                     dst + static_cast<ptrdiff_t>(head * dst_stride), dst_stride, width, 1, 0);
  }
}

/* Slice k of n of a plane of `rows` rows: rows floor(k rows / n) to floor((k + 1) rows / n)
 * - 1. Halves and quarters of a row count that one call converts go through that call's
 * own slice selector, so the library sees the whole plane (its choice of stores depends on
 * the size of the whole destination, as for the slices of one frame). */
inline void convert_slice(exported_conversion* convert, const unsigned char* src, int src_stride,
                          unsigned char* dst, int dst_stride, int width, int64_t rows, int slice,
                          int slices) {
  if (slices == 1) {
    convert_rows(convert, src, src_stride, dst, dst_stride, width, 0, rows);
  } else if ((slices == 2 || slices == 4) && rows % 3 != 2) {
    const int part = slices == 2 ? 1 + slice : 3 + slice;
    whole_frame_call(convert, src, src_stride, dst, dst_stride, width, rows, part);
  } else {
    const int64_t first = slice * rows / slices;
    const int64_t end = (slice + 1) * rows / slices;
    convert_rows(convert, src, src_stride, dst, dst_stride, width, first, end - first);
  }
}

inline bool rows(exported_conversion* convert, bool sixteen_bit, const unsigned char* src,
                 int src_stride, unsigned char* dst, int dst_stride, int width, int count) {
  if (width <= 0 || count < 0) return false;
  if (sixteen_bit && row_onto_itself(src, src_stride, dst, dst_stride, count)) return false;
  convert_rows(convert, src, src_stride, dst, dst_stride, width, 0, count);
  return true;
}

inline bool frame(exported_conversion* convert, bool sixteen_bit, const unsigned char* src_y,
                  int src_stride_y, const unsigned char* src_uv, int src_stride_uv,
                  unsigned char* dst_y, int dst_stride_y, unsigned char* dst_uv,
                  int dst_stride_uv, int width, int height, int slice, int slices) {
  if (width <= 0 || height <= 0 || slices < 1 || slice < 0 || slice >= slices) return false;
  const int64_t chroma_rows = (static_cast<int64_t>(height) + 1) / 2;
  const int64_t chroma_width = (static_cast<int64_t>(width) + 1) / 2 * 2;
  if (chroma_width > INT32_MAX ||
      (sixteen_bit && (row_onto_itself(src_y, src_stride_y, dst_y, dst_stride_y, height) ||
                       row_onto_itself(src_uv, src_stride_uv, dst_uv, dst_stride_uv,
                                       chroma_rows)))) {
    return false;
  }
  convert_slice(convert, src_y, src_stride_y, dst_y, dst_stride_y, width, height, slice, slices);
  convert_slice(convert, src_uv, src_stride_uv, dst_uv, dst_stride_uv,
                static_cast<int>(chroma_width), chroma_rows, slice, slices);
  return true;
}

}  /* namespace quendralxxx_detail */

/* `rows` rows of `width` samples, packed 10-bit to 16-bit (P010) words. */
inline bool quendralxxx_rows(const unsigned char* src, int src_stride, unsigned char* dst,
                             int dst_stride, int width, int rows) {
  return quendralxxx_detail::rows(quendralxxx, true, src, src_stride, dst, dst_stride, width,
                                  rows);
}

/* `rows` rows of `width` samples, packed 10-bit to 8-bit (NV12) bytes. */
inline bool quendralxxx7402_rows(const unsigned char* src, int src_stride, unsigned char* dst,
                                 int dst_stride, int width, int rows) {
  return quendralxxx_detail::rows(quendralxxx7402, false, src, src_stride, dst, dst_stride, width,
                                  rows);
}

/* A 4:2:0 frame, or slice `slice` of `slices`, into P010 planes. */
inline bool quendralxxx_frame(const unsigned char* src_y, int src_stride_y,
                              const unsigned char* src_uv, int src_stride_uv, unsigned char* dst_y,
                              int dst_stride_y, unsigned char* dst_uv, int dst_stride_uv,
                              int width, int height, int slice = 0, int slices = 1) {
  return quendralxxx_detail::frame(quendralxxx, true, src_y, src_stride_y, src_uv, src_stride_uv,
                                   dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height,
                                   slice, slices);
}

/* A 4:2:0 frame, or slice `slice` of `slices`, into NV12 planes. */
inline bool quendralxxx7402_frame(const unsigned char* src_y, int src_stride_y,
                                  const unsigned char* src_uv, int src_stride_uv,
                                  unsigned char* dst_y, int dst_stride_y, unsigned char* dst_uv,
                                  int dst_stride_uv, int width, int height, int slice = 0,
                                  int slices = 1) {
  return quendralxxx_detail::frame(quendralxxx7402, false, src_y, src_stride_y, src_uv,
                                   src_stride_uv, dst_y, dst_stride_y, dst_uv, dst_stride_uv,
                                   width, height, slice, slices);
}
#endif /* __cplusplus */

#endif
