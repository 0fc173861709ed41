// The one place that decides which kernels run: once per process, from what the build
// carries, what the CPU can execute and the QUENDRAL_CPU override.
#include <stdlib.h>
#include <string.h>

#include "kernels.h"

namespace quendral {
namespace {

// Group-by-group kernels serve every kind of call.
constexpr FormatKernels all_calls(convert_rows_fn kernel) { return {kernel, kernel, kernel}; }

const KernelSet kPortable = {"portable", all_calls(convert10to16_c), all_calls(convert10to8_c)};
#if defined(__arm__)
const KernelSet kNeon = {"neon", all_calls(convert10to16_neon), all_calls(convert10to8_neon)};
#endif
#if defined(__aarch64__)
// Streaming stores are not used: whether STNP beats the ordinary stores of the pair
// kernels for frames larger than the caches has not been measured on devices.
const KernelSet kNeon = {
    "neon",
    {convert10to16_neon, convert10to16_neon_pairs, convert10to16_neon_pairs},
    {convert10to8_neon, convert10to8_neon_pairs, convert10to8_neon_pairs},
};
#endif

// Portable first, fastest last. The 32-bit ARM build is compiled for NEON, so a CPU
// that runs it at all has the unit; every AArch64 CPU has it.
const KernelSet* const kUsable[] = {
    &kPortable,
#if defined(__arm__)
    &kNeon,
#endif
#if defined(__aarch64__)
    &kNeon,
#endif
};
constexpr int kUsableCount = sizeof(kUsable) / sizeof(kUsable[0]);

}  // namespace

int usable_kernel_sets(const KernelSet* const** sets) {
  *sets = kUsable;
  return kUsableCount;
}

const KernelSet& choose_kernels(const char* requested) {
  if (requested != nullptr) {
    for (int i = 0; i < kUsableCount; ++i) {
      if (strcmp(requested, kUsable[i]->name) == 0) return *kUsable[i];
    }
  }
  return *kUsable[kUsableCount - 1];
}

const KernelSet& active_kernels() {
  // Racing first calls compute the same answer, so a relaxed atomic is all the caching
  // needs (no lock, no C++ runtime guard).
  static const KernelSet* chosen = nullptr;
  const KernelSet* set = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
  if (set == nullptr) {
    set = &choose_kernels(getenv("QUENDRAL_CPU"));
    __atomic_store_n(&chosen, set, __ATOMIC_RELAXED);
  }
  return *set;
}

}  // namespace quendral
