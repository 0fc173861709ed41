/*
 * libquendral's header from C (and, through quendral_cxx_consumer.cc, from C++): every
 * pair on a frame of odd size whose rows leave gaps, the destination's luma plane running
 * downwards, each byte checked against a model written here; a refusal that writes
 * nothing; format and layout numbers that name none; the words of every status. Exits 0 when all
 * match; prints each mismatch otherwise. Written in the C that C++ compiles too.
 */
#include <quendral.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Sample k of a packed row: bits 10k..10k+9 of its bit stream, least significant first. */
static unsigned sample_at(const uint8_t* row, long k) {
  unsigned value = 0;
  int b;
  for (b = 0; b < 10; ++b) {
    const long bit = 10 * k + b;
    value |= (unsigned)(row[bit / 8] >> (bit % 8) & 1) << b;
  }
  return value;
}

/* What an unpacked format holds: bytes a sample, whether a word is sample << 6, U and V
 * in planes of their own, as many chroma rows as luma rows. */
struct rules {
  quendral_format format;
  const char* name;
  int bytes, times64, planar, full_height;
};
static const struct rules formats[] = {
    {QUENDRAL_P010, "P010", 2, 1, 0, 0}, {QUENDRAL_I010, "I010", 2, 0, 1, 0},
    {QUENDRAL_NV12, "NV12", 1, 0, 0, 0}, {QUENDRAL_I420, "I420", 1, 0, 1, 0},
    {QUENDRAL_P210, "P210", 2, 1, 0, 1}, {QUENDRAL_I210, "I210", 2, 0, 1, 1},
    {QUENDRAL_NV16, "NV16", 1, 0, 0, 1}, {QUENDRAL_I422, "I422", 1, 0, 1, 1}};

static void put_sample(const struct rules* f, uint8_t* row, long k, unsigned sample) {
  if (f->bytes == 1) {
    row[k] = (uint8_t)(sample >> 2);
  } else {
    const unsigned word = f->times64 ? sample << 6 : sample;
    row[2 * k] = (uint8_t)(word & 0xFF);
    row[2 * k + 1] = (uint8_t)(word >> 8);
  }
}

static unsigned long long rng_state = 0x9E3779B97F4A7C15ULL;
static uint8_t random_byte(void) {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return (uint8_t)(rng_state >> 32);
}

static uint8_t* random_bytes(size_t n) {
  uint8_t* p = (uint8_t*)malloc(n);
  size_t i;
  if (p == NULL) {
    puts("out of memory");
    exit(2);
  }
  for (i = 0; i < n; ++i) p[i] = random_byte();
  return p;
}

static int failures = 0;

static void expect_same(const char* what, const uint8_t* got, const uint8_t* expected,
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

enum { kWidth = 13, kHeight = 5, kGap = 3, kPlanes = 3, kPlaneBytes = 512 };

/* The destination image in `memory` (kPlanes planes kPlaneBytes apart): rows kGap bytes
 * apart, the luma plane's last row first. */
static quendral_image destination(const struct rules* f, uint8_t* memory) {
  quendral_image dst;
  const long chroma_samples = (kWidth + 1) / 2 * (f->planar ? 1 : 2);
  int p;
  memset(&dst, 0, sizeof dst);
  dst.format = f->format;
  dst.width = kWidth;
  dst.height = kHeight;
  dst.stride[0] = -(ptrdiff_t)(kWidth * f->bytes + kGap);
  dst.data[0] = memory + (kHeight - 1) * (kWidth * f->bytes + kGap);
  for (p = 1; p < (f->planar ? 3 : 2); ++p) {
    dst.stride[p] = (ptrdiff_t)(chroma_samples * f->bytes + kGap);
    dst.data[p] = memory + p * kPlaneBytes;
  }
  return dst;
}

/* The model of the whole frame, sample by sample. */
static void model(const quendral_image* src, const struct rules* f, const quendral_image* dst) {
  const long chroma_rows = f->full_height ? kHeight : (kHeight + 1) / 2;
  const long chroma_samples = 2 * ((kWidth + 1) / 2); /* U, V, U, V, ... */
  long r, k;
  for (r = 0; r < kHeight; ++r) {
    for (k = 0; k < kWidth; ++k) {
      put_sample(f, dst->data[0] + r * dst->stride[0], k,
                 sample_at(src->data[0] + r * src->stride[0], k));
    }
  }
  for (r = 0; r < chroma_rows; ++r) {
    for (k = 0; k < chroma_samples; ++k) {
      const unsigned sample = sample_at(src->data[1] + r * src->stride[1], k);
      if (f->planar) {
        put_sample(f, dst->data[1 + k % 2] + r * dst->stride[1 + k % 2], k / 2, sample);
      } else {
        put_sample(f, dst->data[1] + r * dst->stride[1], k, sample);
      }
    }
  }
}

static void every_pair(void) {
  size_t i;
  for (i = 0; i < sizeof formats / sizeof formats[0]; ++i) {
    const struct rules* f = &formats[i];
    const quendral_format packed = f->full_height ? QUENDRAL_NV16_10LE40 : QUENDRAL_NV12_10LE40;
    quendral_image src, dst, expected;
    const ptrdiff_t src_bytes =
        quendral_image_fill(&src, packed, kWidth, kHeight, NULL, QUENDRAL_LAYOUT_GSTREAMER);
    uint8_t* src_memory = random_bytes((size_t)src_bytes);
    uint8_t* dst_memory = random_bytes(kPlanes * kPlaneBytes);
    uint8_t* expected_memory = (uint8_t*)malloc(kPlanes * kPlaneBytes);
    int status;
    if (expected_memory == NULL) exit(2);
    memcpy(expected_memory, dst_memory, kPlanes * kPlaneBytes);
    quendral_image_fill(&src, packed, kWidth, kHeight, src_memory, QUENDRAL_LAYOUT_GSTREAMER);
    dst = destination(f, dst_memory);
    expected = destination(f, expected_memory);
    model(&src, f, &expected);

    status = quendral_convert(&src, &dst, 0, 1, 0);
    if (status != QUENDRAL_OK) {
      printf("%s: %s\n", f->name, quendral_status_string(status));
      ++failures;
    }
    expect_same(f->name, dst_memory, expected_memory, kPlanes * kPlaneBytes);

    /* Both store flags at once: refused, and nothing written. */
    memcpy(expected_memory, dst_memory, kPlanes * kPlaneBytes);
    status = quendral_convert(&src, &dst, 0, 1, QUENDRAL_STREAM | QUENDRAL_NO_STREAM);
    if (status != QUENDRAL_ERROR_FLAGS) {
      printf("%s with both store flags: %d, not QUENDRAL_ERROR_FLAGS\n", f->name, status);
      ++failures;
    }
    expect_same("a refused call", dst_memory, expected_memory, kPlanes * kPlaneBytes);
    free(src_memory);
    free(dst_memory);
    free(expected_memory);
  }
}

/* Format and layout numbers that name none: refused as FORMAT, leaving the image as it
 * was. From C also numbers beyond the enums' range, which C lets a caller store in them
 * (C++ does not). */
static void unknown_numbers(void) {
#ifdef __cplusplus
  const int numbers[] = {0, 11};
#else
  const int numbers[] = {0, 11, -1, 1000};
#endif
  size_t i;
  for (i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
    quendral_image src, dst, before;
    uint8_t packed[15], out[24];
    int status;
    ptrdiff_t filled;
    memset(&before, 0x5A, sizeof before);
    memcpy(&dst, &before, sizeof dst);
    filled =
        quendral_image_fill(&dst, (quendral_format)numbers[i], 4, 2, out, QUENDRAL_LAYOUT_TIGHT);
    if (filled != QUENDRAL_ERROR_FORMAT || memcmp(&dst, &before, sizeof dst) != 0) {
      printf("quendral_image_fill of format %d: %ld\n", numbers[i], (long)filled);
      ++failures;
    }
    filled = quendral_image_fill(&dst, QUENDRAL_P010, 4, 2, out, (quendral_layout)numbers[i]);
    if (filled != QUENDRAL_ERROR_FORMAT || memcmp(&dst, &before, sizeof dst) != 0) {
      printf("quendral_image_fill of layout %d: %ld\n", numbers[i], (long)filled);
      ++failures;
    }
    quendral_image_fill(&src, QUENDRAL_NV12_10LE40, 4, 2, packed, QUENDRAL_LAYOUT_TIGHT);
    quendral_image_fill(&dst, QUENDRAL_P010, 4, 2, out, QUENDRAL_LAYOUT_TIGHT);
    src.format = (quendral_format)numbers[i];
    status = quendral_convert(&src, &dst, 0, 1, 0);
    if (status != QUENDRAL_ERROR_FORMAT) {
      printf("a source of format %d: %d, not QUENDRAL_ERROR_FORMAT\n", numbers[i], status);
      ++failures;
    }
    src.format = QUENDRAL_NV12_10LE40;
    dst.format = (quendral_format)numbers[i];
    status = quendral_convert(&src, &dst, 0, 1, 0);
    if (status != QUENDRAL_ERROR_FORMAT) {
      printf("a destination of format %d: %d, not QUENDRAL_ERROR_FORMAT\n", numbers[i], status);
      ++failures;
    }
  }
}

static void status_words(void) {
  int status;
  for (status = QUENDRAL_ERROR_FLAGS - 1; status <= QUENDRAL_OK + 1; ++status) {
    const char* words = quendral_status_string(status);
    if (words == NULL || words[0] == '\0') {
      printf("status %d has no words\n", status);
      ++failures;
    }
  }
}

int main(void) {
  every_pair();
  unknown_numbers();
  status_words();
  if (failures == 0) {
    printf("libquendral %d from %s: every pair matches the model\n", quendral_version(),
#ifdef __cplusplus
           "C++"
#else
           "C"
#endif
    );
  }
  return failures == 0 ? 0 : 1;
}
