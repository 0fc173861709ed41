// One fuzz input through every kernel set of the build, against the bit-by-bit model.
//
// The input's call is made with each output format, once per usable kernel set, through
// the internal entry points (the very walker, tail step and kernel choice the exported
// functions use). Its buffers are GuardedBuffers, so a byte read or written outside the
// rows it owns faults; afterwards every accessible byte of both buffers is compared with
// what tests/support/packed10.h's model gives (and, on a mismatch, with what the portable
// set gave), and what the call wrote to stderr with what it must write.
#ifndef QUENDRAL_FUZZ_DIFFERENTIAL_H
#define QUENDRAL_FUZZ_DIFFERENTIAL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qfuzz {

struct Outcome {
  int64_t calls = 0;                  // library calls made: per output format and kernel set
  int64_t mismatched_calls = 0;       // of which gave other bytes or another message
  std::vector<std::string> failures;  // one text per mismatched call
};

void check_input(const uint8_t* data, size_t size, Outcome* outcome);

// The names of the kernel sets every input runs through, portable first.
std::vector<std::string> kernel_set_names();

}  // namespace qfuzz

#endif
