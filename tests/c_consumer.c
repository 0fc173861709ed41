/*
 * The drop-in's header from C: both exported functions, each output byte
 * checked against a bit-by-bit model written here. Exits 0 when all match; prints each
 * mismatch otherwise.
 */
#include <quendralxxx.h>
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

/* The model of rows `first` to `end` - 1 of `samples` samples between two planes. */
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

int main(void) {
  exported_functions();
  if (failures == 0) puts("the header from C: every function matches the model");
  return failures == 0 ? 0 : 1;
}
