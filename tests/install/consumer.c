/* docs/building.md's my_app.c for the install test: a C program built against libquendral
 * each way the page shows. A 4 x 2 packed 4:2:0 frame into planar 8-bit I420. */
#include <quendral.h>
#include <stdio.h>

int main(void) {
  /* Luma rows of the samples 0, 1023, 0, 1023 (packed as 00 FC 0F C0 FF) and one chroma row
   * U V U V of 1023, 0, 1023, 0 (FF 03 F0 3F 00). */
  uint8_t packed[15] = {0x00, 0xFC, 0x0F, 0xC0, 0xFF, 0x00, 0xFC, 0x0F, 0xC0, 0xFF,
                        0xFF, 0x03, 0xF0, 0x3F, 0x00};
  uint8_t i420[12];
  quendral_image src, dst;
  int status, i;
  quendral_image_fill(&src, QUENDRAL_NV12_10LE40, 4, 2, packed, QUENDRAL_LAYOUT_TIGHT);
  if (quendral_image_fill(&dst, QUENDRAL_I420, 4, 2, i420, QUENDRAL_LAYOUT_TIGHT) != 12) {
    printf("a tight 4x2 I420 image is not 12 bytes\n");
    return 1;
  }
  status = quendral_convert(&src, &dst, 0, 1, 0);
  if (status != QUENDRAL_OK) {
    printf("quendral_convert: %s\n", quendral_status_string(status));
    return 1;
  }
  for (i = 0; i < 12; ++i) {
    /* Y: 00 FF 00 FF twice; U: FF FF; V: 00 00 */
    const uint8_t expected = i < 8 ? (i % 2 ? 0xFF : 0x00) : i < 10 ? 0xFF : 0x00;
    if (i420[i] != expected) {
      printf("byte %d of the I420 frame is %#x, not %#x\n", i, i420[i], expected);
      return 1;
    }
  }
  printf("C consumer of libquendral %d: the frame converted\n", quendral_version());
  return 0;
}
