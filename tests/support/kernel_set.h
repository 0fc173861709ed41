// Whether this CPU runs a kernel set, by the compiler's own CPU detection: a witness
// independent of the library's, which the dispatch tests hold the library to. The API and
// concurrency suites, run once per kernel set (QUENDRAL_CPU), skip every test when their
// set is one the CPU does not run: the library would then quietly use a lower one, and
// the suite would pass under a name whose kernels never ran.
#ifndef QUENDRAL_TEST_KERNEL_SET_H
#define QUENDRAL_TEST_KERNEL_SET_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qtest {

// Each set needs what the ones before it need (portable, then ssse3, avx2 and avx512 on
// x86-64; neon on ARM, where the builds require it).
inline bool cpu_runs_kernel_set(const char* name) {
  if (strcmp(name, "portable") == 0) return true;
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool avx2 = ssse3 && __builtin_cpu_supports("avx2");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  if (strcmp(name, "ssse3") == 0) return ssse3;
  if (strcmp(name, "avx2") == 0) return avx2;
  if (strcmp(name, "avx512") == 0) return avx512;
#elif defined(__arm__) || defined(__aarch64__)
  if (strcmp(name, "neon") == 0) return true;
#endif
  return false;
}

// The text of every skip for a set the CPU does not run; the test files' CMake rules
// report a run that prints it as skipped.
inline std::string unusable_set_message(const char* name) {
  return std::string("kernel set ") + name + " is not usable on this CPU";
}

// Registered by a suite run under QUENDRAL_CPU: skips every test of the run when the CPU
// does not run that set.
class SkipUnlessRequestedSetRuns : public testing::Environment {
 public:
  void SetUp() override {
    const char* requested = getenv("QUENDRAL_CPU");
    if (requested != nullptr && !cpu_runs_kernel_set(requested)) {
      GTEST_SKIP() << unusable_set_message(requested);
    }
  }
};

}  // namespace qtest

#endif
