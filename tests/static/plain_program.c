/* A C program of the build that uses no library: what every C program the build makes
 * needs at run time, which a program linked with libquendral.a may need, and no more. */
#include <stdio.h>

int main(void) {
  puts("a C program without libquendral");
  return 0;
}
