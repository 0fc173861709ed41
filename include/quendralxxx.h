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

#endif
