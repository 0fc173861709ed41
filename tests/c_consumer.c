/*
 * The header from C: both exported functions and every plane function, each output byte
 * checked against a bit-by-bit model written here. Exits 0 when all match; prints each
 * mismatch otherwise.
 */
#include <quendralxxx.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Sample k of a packed row: bits 10k..10k+9 of its bit stream, least significant first. */
static unsigned sample_at(const unsigned char* row, long k) {
  unsigned value = 0;
  int b;
  for (b = 0; b < 10; ++b) {
    const long bit = 10 * k + b;
    value |= (unsigned)(row[bit / 8] >> (bit % 8) & 1) << b;
  }
  return value;
}

/* `samples` samples of a packed row as 16-bit words (sample x 64) or bytes (sample >> 2). */
static void model_row(int sixteen_bit, const unsigned char* src, unsigned char* dst, long samples) {
  long k;
  for (k = 0; k < samples; ++k) {
    const unsigned s = sample_at(src, k);
    if (sixteen_bit) {
      dst[2 * k] = (unsigned char)(s << 6 & 0xFF);
      dst[2 * k + 1] = (unsigned char)(s >> 2);
    } else {
      dst[k] = (unsigned char)(s >> 2);
    }
  }
}

static unsigned long long rng_state = 0x2545F4914F6CDD1DULL;
static unsigned char random_byte(void) {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return (unsigned char)(rng_state >> 32);
}

static int failures = 0;

static void expect_same(const char* what, const unsigned char* got, const unsigned char* expected,
                        size_t bytes) {
  size_t i;
  for (i = 0; i < bytes; ++i) {
    if (got[i] != expected[i]) {
      printf("%s: byte %lu is 0x%02x, the model's 0x%02x\n", what, (unsigned long)i, got[i],
             expected[i]);
      ++failures;
      return;
    }
  }
}

/* A random packed source plane of `rows` rows at `stride`, and a destination plane filled
 * with random bytes, its model copy the same. Strides are positive here: the C++ tests
 * take the rest; this one shows that C reaches every function with C's types. */
struct planes {
  unsigned char *src, *dst, *expected;
  size_t src_bytes, dst_bytes;
};

static struct planes make_planes(long rows, int src_stride, int dst_stride) {
  struct planes p;
  size_t i;
  p.src_bytes = (size_t)(rows * src_stride);
  p.dst_bytes = (size_t)(rows * dst_stride);
  p.src = (unsigned char*)malloc(p.src_bytes);
  p.dst = (unsigned char*)malloc(p.dst_bytes);
  p.expected = (unsigned char*)malloc(p.dst_bytes);
  if (!p.src || !p.dst || !p.expected) {
    puts("out of memory");
    exit(2);
  }
  for (i = 0; i < p.src_bytes; ++i) p.src[i] = random_byte();
  for (i = 0; i < p.dst_bytes; ++i) p.dst[i] = p.expected[i] = random_byte();
  return p;
}

static void free_planes(struct planes* p) {
  free(p->src);
  free(p->dst);
  free(p->expected);
}

/* The model of `rows` rows of `samples` samples between two planes. */
static void model_rows(int sixteen_bit, const struct planes* p, int src_stride, int dst_stride,
                       long first, long end, long samples) {
  long r;
  for (r = first; r < end; ++r) {
    model_row(sixteen_bit, p->src + r * src_stride, p->expected + r * dst_stride, samples);
  }
}

static void exported_functions(void) {
  /* 70 x 6: 9 rows of 70 samples, a partial last group, gaps after every row. */
  const int width = 70, height = 6, src_stride = 96;
  int sixteen_bit;
  for (sixteen_bit = 0; sixteen_bit <= 1; ++sixteen_bit) {
    const int dst_stride = width * (sixteen_bit ? 2 : 1) + 5;
    struct planes p = make_planes(9, src_stride, dst_stride);
    model_rows(sixteen_bit, &p, src_stride, dst_stride, 0, 9, width);
    if (sixteen_bit) {
      quendralxxx(p.src, p.dst, width, height, src_stride, dst_stride, QUENDRAL_PART_WHOLE);
    } else {
      quendralxxx7402(p.src, p.dst, width, height, src_stride, dst_stride, QUENDRAL_PART_WHOLE);
    }
    expect_same(sixteen_bit ? "quendralxxx" : "quendralxxx7402", p.dst, p.expected, p.dst_bytes);
    free_planes(&p);
  }
}

static void rows_functions(void) {
  /* 8 rows: a count of 3k + 2, which no height of the exported functions gives. */
  const int width = 33, rows = 8, src_stride = 50;
  int sixteen_bit;
  for (sixteen_bit = 0; sixteen_bit <= 1; ++sixteen_bit) {
    const int dst_stride = width * (sixteen_bit ? 2 : 1) + 3;
    struct planes p = make_planes(rows, src_stride, dst_stride);
    bool done;
    model_rows(sixteen_bit, &p, src_stride, dst_stride, 0, rows, width);
    done = sixteen_bit ? quendralxxx_rows(p.src, src_stride, p.dst, dst_stride, width, rows)
                       : quendralxxx7402_rows(p.src, src_stride, p.dst, dst_stride, width, rows);
    if (!done) {
      printf("%s returned false\n", sixteen_bit ? "quendralxxx_rows" : "quendralxxx7402_rows");
      ++failures;
    }
    expect_same(sixteen_bit ? "quendralxxx_rows" : "quendralxxx7402_rows", p.dst, p.expected,
                p.dst_bytes);
    free_planes(&p);
  }
  /* A refusal: no rows of a width that is not positive. */
  {
    unsigned char byte = 0;
    if (quendralxxx_rows(&byte, 1, &byte, 1, 0, 1) ||
        quendralxxx7402_rows(&byte, 1, &byte, 1, -1, 1)) {
      puts("a row function accepted a width that is not positive");
      ++failures;
    }
  }
}

/* A 4:2:0 frame of odd size, luma and chroma in buffers of their own, whole and in three
 * slices: h luma rows of w samples and ceil(h / 2) chroma rows of 2 ceil(w / 2). */
static void frame_functions(void) {
  const int width = 45, height = 7, chroma_rows = 4, chroma_width = 46;
  const int src_stride_y = 60, src_stride_uv = 64;
  int sixteen_bit, slices;
  for (sixteen_bit = 0; sixteen_bit <= 1; ++sixteen_bit) {
    const int bytes = sixteen_bit ? 2 : 1;
    const int dst_stride_y = width * bytes + 1, dst_stride_uv = chroma_width * bytes + 7;
    for (slices = 1; slices <= 3; slices += 2) {
      struct planes y = make_planes(height, src_stride_y, dst_stride_y);
      struct planes uv = make_planes(chroma_rows, src_stride_uv, dst_stride_uv);
      int slice;
      model_rows(sixteen_bit, &y, src_stride_y, dst_stride_y, 0, height, width);
      model_rows(sixteen_bit, &uv, src_stride_uv, dst_stride_uv, 0, chroma_rows, chroma_width);
      for (slice = 0; slice < slices; ++slice) {
        const bool done =
            sixteen_bit
                ? quendralxxx_frame(y.src, src_stride_y, uv.src, src_stride_uv, y.dst, dst_stride_y,
                                    uv.dst, dst_stride_uv, width, height, slice, slices)
                : quendralxxx7402_frame(y.src, src_stride_y, uv.src, src_stride_uv, y.dst,
                                        dst_stride_y, uv.dst, dst_stride_uv, width, height, slice,
                                        slices);
        if (!done) {
          printf("frame slice %d of %d returned false\n", slice, slices);
          ++failures;
        }
      }
      expect_same(sixteen_bit ? "quendralxxx_frame luma" : "quendralxxx7402_frame luma", y.dst,
                  y.expected, y.dst_bytes);
      expect_same(sixteen_bit ? "quendralxxx_frame chroma" : "quendralxxx7402_frame chroma", uv.dst,
                  uv.expected, uv.dst_bytes);
      free_planes(&y);
      free_planes(&uv);
    }
  }
}

int main(void) {
  exported_functions();
  rows_functions();
  frame_functions();
  if (failures == 0) puts("the header from C: every function matches the model");
  return failures == 0 ? 0 : 1;
}
