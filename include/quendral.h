/*
 * libquendral: the packed 10-bit video layouts (four samples in five bytes, least
 * significant bit first) into 16-bit and 8-bit, semi-planar and planar 4:2:0 and 4:2:2
 * images, and those images back into the packed layouts. A plain C API for C99 and C++
 * callers.
 *
 *   quendral_image src, dst;
 *   quendral_image_fill(&src, QUENDRAL_NV12_10LE40, 1920, 1080, packed, QUENDRAL_LAYOUT_TIGHT);
 *   quendral_image_fill(&dst, QUENDRAL_I010, 1920, 1080, planar, QUENDRAL_LAYOUT_TIGHT);
 *   int status = quendral_convert(&src, &dst, 0, 1, 0);  -- QUENDRAL_OK, or why not
 *
 * Images. An image of `width` x `height` luma samples has a luma plane of `height` rows of
 * `width` samples and chroma of ceil(width / 2) samples per U and per V row, in
 * ceil(height / 2) rows (4:2:0) or `height` rows (4:2:2). Semi-planar formats hold U and V
 * interleaved in one plane (data[1]), a row of 2 x ceil(width / 2) samples, U first;
 * planar ones hold U in data[1] and V in data[2]. Odd sizes lose no sample.
 *
 * Rows. A packed row of n samples is ceil(10 n / 8) bytes: sample k is bits 10k to 10k + 9
 * of the row's bit stream, least significant bit first. A 16-bit row is n little-endian
 * words: sample << 6 (P010, P210) or the sample itself (I010, I210). An 8-bit row is n
 * bytes, sample >> 2: truncated, never rounded or dithered.
 *
 * Packing, the other way: a sample is the top ten bits of a P010 or P210 word (word >> 6,
 * its low six bits ignored), the low ten bits of an I010 or I210 word (word & 0x3FF, its
 * top six ignored: 1024 packs as 0, 0xFFFF as 1023), and an 8-bit sample times 4 (the
 * video standards' rule: 8-bit codes 16 to 235 become 64 to 940). From 16-bit words that
 * is what GStreamer's videoconvert writes with dither=none; from bytes videoconvert
 * replicates the top bits into the low two instead (235 becomes 943), which is no 8-bit
 * code's 10-bit equivalent. A packed row's last byte has zero bits after its last sample.
 * An 8-bit image packed and unpacked again gives back its bytes; a packed one unpacked to
 * 16 bits and packed again gives back every sample.
 *
 * Strides. Row r of a plane begins at data[p] + r x stride[p]; a negative stride runs the
 * rows towards lower addresses, each row still running upwards. A call reads and writes
 * only the bytes of each row, never the gaps between rows, and needs no alignment of
 * anything.
 *
 * Threads. The library keeps no state, allocates nothing, starts no threads and takes no
 * locks. Slice `slice` of `slices` converts luma rows floor(slice H / slices) to
 * floor((slice + 1) H / slices) - 1 and chroma rows likewise of the chroma height: the
 * slices of one image tile it exactly and share no byte, so one thread each may convert
 * them at once. Every check, and the choice of stores, is made on the whole images, so
 * every slice of a frame gets the same answer.
 *
 * Kernels. The fastest instruction set the CPU runs is chosen at the first call; the
 * environment variable QUENDRAL_CPU can force a lower one (portable; neon on ARM; ssse3,
 * avx2, avx512 on x86-64), for tests and for chasing a problem.
 */
#ifndef QUENDRAL_H
#define QUENDRAL_H

#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "quendral.h needs C99 or later (or C++)"
#endif

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QUENDRAL_API
#else
#define QUENDRAL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum quendral_format {
  QUENDRAL_NV12_10LE40 = 1, /* 4:2:0 packed: Y plane, then one plane of U,V pairs            */
  QUENDRAL_NV16_10LE40 = 2, /* 4:2:2 packed: the same with a full-height chroma plane        */
  QUENDRAL_P010 = 3,        /* 16-bit words, sample << 6; Y, then interleaved UV (4:2:0)     */
  QUENDRAL_P210 = 4,        /* the same, 4:2:2                                               */
  QUENDRAL_I010 = 5,        /* 16-bit words, sample as is; Y, U, V planes (4:2:0)            */
  QUENDRAL_I210 = 6,        /* the same, 4:2:2                                               */
  QUENDRAL_NV12 = 7,        /* bytes, sample >> 2; Y, then interleaved UV (4:2:0)            */
  QUENDRAL_NV16 = 8,        /* the same, 4:2:2                                               */
  QUENDRAL_I420 = 9,        /* bytes, sample >> 2; Y, U, V planes (4:2:0)                    */
  QUENDRAL_I422 = 10        /* the same, 4:2:2                                               */
} quendral_format;

/* One type for both sides of a conversion. A source's planes are only read. */
typedef struct quendral_image {
  quendral_format format;
  int width, height;   /* luma samples and rows, >= 1, odd values too                   */
  uint8_t* data[3];    /* Y, then UV (semi-planar) or U and V (planar); unused: NULL    */
  ptrdiff_t stride[3]; /* bytes from one row's start to the next; may be negative       */
} quendral_image;

/* Flags of quendral_convert. Neither: the library decides whether non-temporal stores,
 * which bypass the caches, pay for the destination (on x86-64, for destinations far
 * larger than the caches). QUENDRAL_STREAM asks for them, QUENDRAL_NO_STREAM
 * forbids them; where there are none (ARM, the portable kernels; packing from 8-bit
 * formats, or on a CPU without AVX2) QUENDRAL_STREAM changes nothing. A streaming call
 * fences its stores before it returns. */
enum { QUENDRAL_STREAM = 1u << 0, QUENDRAL_NO_STREAM = 1u << 1 };

/* Plane layouts of quendral_image_fill.
 * TIGHT: every row exactly its bytes, the planes back to back in the order Y, U(V), V, as
 * ffmpeg's rawvideo.
 * GSTREAMER: the strides, offsets and size gst_video_info_set_format gives: packed rows in
 * whole groups of four samples (ceil(W / 4) x 5 bytes), every other row rounded up to a
 * multiple of 4 bytes, and a 4:2:0 luma plane padded to an even number of rows before the
 * chroma planes (I210, GStreamer's I422_10LE, has all three planes padded so). For P210 and NV16_10LE40, which GStreamer 1.22 does not name, the same
 * rules: packed rows in groups of four samples, P210 rows rounded up to 4 bytes, the
 * chroma plane right after the `height` luma rows. */
typedef enum quendral_layout {
  QUENDRAL_LAYOUT_TIGHT = 1,
  QUENDRAL_LAYOUT_GSTREAMER = 2
} quendral_layout;

typedef enum quendral_status {
  QUENDRAL_OK = 0,
  QUENDRAL_ERROR_NULL = -1,    /* a NULL image, or a NULL plane the format uses            */
  QUENDRAL_ERROR_SIZE = -2,    /* width or height < 1, sizes that differ, or byte spans
                                  that overflow ptrdiff_t                                  */
  QUENDRAL_ERROR_FORMAT = -3,  /* an unknown format or layout, or a pair not converted     */
  QUENDRAL_ERROR_STRIDE = -4,  /* |stride| below a plane's row bytes                       */
  QUENDRAL_ERROR_OVERLAP = -5, /* a destination plane's bytes meet a source plane's, or
                                  another destination plane's                              */
  QUENDRAL_ERROR_SLICE = -6,   /* not 0 <= slice < slices                                  */
  QUENDRAL_ERROR_FLAGS = -7    /* an unknown flag, or both QUENDRAL_STREAM and _NO_STREAM  */
} quendral_status;

/*
 * Converts slice `slice` of `slices` of `src` into `dst` (0, 1: the whole image). Returns
 * QUENDRAL_OK or a refusal, which writes no byte and prints nothing. The checks run in this
 * order: a NULL image (NULL); an unknown format or a pair not converted (FORMAT); a NULL
 * plane the format uses (NULL); sizes below 1 or that differ, or spans that overflow
 * (SIZE); strides (STRIDE); overlap (OVERLAP); the slice (SLICE); the flags (FLAGS).
 *
 * Pairs: QUENDRAL_NV12_10LE40 into P010, I010, NV12 or I420, and each of those four into
 * QUENDRAL_NV12_10LE40; QUENDRAL_NV16_10LE40 into P210, I210, NV16 or I422, and each of
 * those into QUENDRAL_NV16_10LE40. Any other pair is QUENDRAL_ERROR_FORMAT.
 *
 * A plane's span runs from the first to the last byte its rows touch, gaps included; a
 * destination span that meets a source span or another destination span is refused, so
 * planes interleaved row by row are refused too. Source spans may overlap each other.
 */
QUENDRAL_API int quendral_convert(const quendral_image* src, const quendral_image* dst, int slice,
                                  int slices, unsigned flags);

/* Words for a status (or any other number); never NULL. */
QUENDRAL_API const char* quendral_status_string(int status);

/* The library's version, major x 10000 + minor x 100 + patch: 10000 for 1.0.0. */
QUENDRAL_API int quendral_version(void);

/*
 * Lays out the planes of a `format` image of `width` x `height` in one buffer: sets every
 * field of *image and returns the bytes the image needs, or a negative status, leaving
 * *image as it was: NULL for a NULL image, FORMAT for an unknown format or layout, SIZE
 * for a width or height below 1 or an image larger than ptrdiff_t counts. With
 * buffer == NULL the data pointers stay NULL and only the strides and the size are set.
 * Unused planes get NULL and stride 0.
 */
QUENDRAL_API ptrdiff_t quendral_image_fill(quendral_image* image, quendral_format format,
                                           int width, int height, uint8_t* buffer,
                                           quendral_layout layout);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
