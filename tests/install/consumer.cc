// docs/building.md's my_app.cc for the install test: a user's program built against the library
// each way it shows. One row of 32 samples through both functions.
#include <quendralxxx.h>
#include <stdio.h>

int main() {
  // Four samples of 0 (five zero bytes), then 28 of 1023 (all bits set).
  unsigned char packed[40];
  for (int i = 0; i < 40; ++i) packed[i] = i < 5 ? 0x00 : 0xFF;
  unsigned char p010[64], nv12[32];
  quendralxxx(packed, p010, 32, 1, 40, 64, 0);
  quendralxxx7402(packed, nv12, 32, 1, 40, 32, 0);
  for (int k = 0; k < 32; ++k) {
    const unsigned word = p010[2 * k] | p010[2 * k + 1] << 8;
    const unsigned sample = k < 4 ? 0 : 1023;
    if (word != sample << 6 || nv12[k] != sample >> 2) {
      printf("sample %d: P010 %#x, NV12 %#x\n", k, word, nv12[k]);
      return 1;
    }
  }
  printf("consumer: both conversions correct\n");
  return 0;
}
