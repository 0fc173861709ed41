// The fuzz target: every input is one call, made with both output formats through every
// kernel set of the build (fuzz_input.h says how the bytes are read). Any mismatch is
// printed and aborts, so that the fuzzer keeps the input.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qfuzz::Outcome outcome;
  qfuzz::check_input(data, size, &outcome);
  if (outcome.failures.empty()) return 0;
  for (const std::string& failure : outcome.failures)
    fprintf(stderr, "MISMATCH %s\n", failure.c_str());
  abort();
}
