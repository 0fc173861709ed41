/* docs/building.md's my_app.c for the install test: a C program built against the library
 * each way the page shows. One row of 32 samples through both functions, and a 2 x 2
 * frame through a plane function. */
#include <quendralxxx.h>
#include <stdio.h>

int main(void) {
  /* Four samples of 0 (five zero bytes), then 28 of 1023 (all bits set). */
  unsigned char packed[40], p010[64], nv12[32], luma[4], chroma[2];
  int i, k;
  for (i = 0; i < 40; ++i) packed[i] = i < 5 ? 0x00 : 0xFF;
  quendralxxx(packed, p010, 32, 1, 40, 64, QUENDRAL_PART_WHOLE);
  quendralxxx7402(packed, nv12, 32, 1, 40, 32, QUENDRAL_PART_WHOLE);
  for (k = 0; k < 32; ++k) {
    const unsigned word = p010[2 * k] | p010[2 * k + 1] << 8;
    const unsigned sample = k < 4 ? 0 : 1023;
    if (word != sample << 6 || nv12[k] != sample >> 2) {
      printf("sample %d: P010 %#x, NV12 %#x\n", k, word, nv12[k]);
      return 1;
    }
  }
  /* A 2 x 2 frame: two luma rows and one chroma row, each the samples 0 and 1023 (packed
   * as the three bytes 00 FC 0F). */
  {
    const unsigned char y[6] = {0x00, 0xFC, 0x0F, 0x00, 0xFC, 0x0F};
    const unsigned char uv[3] = {0x00, 0xFC, 0x0F};
    if (!quendralxxx7402_frame(y, 3, uv, 3, luma, 2, chroma, 2, 2, 2, 0, 1)) {
      printf("quendralxxx7402_frame refused a 2x2 frame\n");
      return 1;
    }
    for (i = 0; i < 4; ++i) {
      const unsigned char expected = i % 2 == 0 ? 0x00 : 0xFF;
      if (luma[i] != expected || (i < 2 && chroma[i] != expected)) {
        printf("2x2 frame: byte %d of luma %#x, of chroma %#x\n", i, luma[i], chroma[i % 2]);
        return 1;
      }
    }
  }
  printf("C consumer: both conversions and the frame function correct\n");
  return 0;
}
