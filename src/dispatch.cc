// The one place that decides which kernels run: once per process, from what the build
// carries, what the CPU can execute and the QUENDRAL_CPU override.
#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "dispatch.h"

namespace quendral {
namespace {

// An operation without a kernel of its own in a set takes the portable one until its
// kernel is written; the kernel tests compare every set's kernels with the portable ones.
// The packing operations, in the order of struct Kernels:
#define QUENDRAL_PORTABLE_PACKING                                                     \
  convert16msbto10_c, convert16lsbto10_c, convert8to10_c, convert16lsbto10_merge_c, \
      convert8to10_merge_c
// The x86 packing kernels of an instruction set; AVX-512 runs AVX2's (no AVX-512 packing
// kernel has been measured against them).
#define QUENDRAL_X86_PACKING(isa)                                                     \
  convert16msbto10_##isa, convert16lsbto10_##isa, convert8to10_##isa,                \
      convert16lsbto10_merge_##isa, convert8to10_merge_##isa
// Streaming packing from 16-bit sources only (src/x86/pack_avx2.cc has the figures);
// SSSE3 has none.
#define QUENDRAL_AVX2_STREAMING_PACKING                                           \
  convert16msbto10_avx2_streaming, convert16lsbto10_avx2_streaming, nullptr, \
      convert16lsbto10_merge_avx2_streaming, nullptr
#define QUENDRAL_NO_STREAMING_PACKING nullptr, nullptr, nullptr, nullptr, nullptr
const KernelSet kPortable = {
    "portable",
    {convert10to16_c, convert10to16lsb_c, convert10to8_c, convert10to16lsb_split_c,
     convert10to8_split_c, QUENDRAL_PORTABLE_PACKING},
    nullptr,
    nullptr};
#if defined(__arm__) || defined(__aarch64__)
// Streaming stores are not used: 32-bit ARM has no non-temporal store, and whether
// AArch64's STNP beats the ordinary stores of the kernels for frames larger than the
// caches has not been measured on devices.
// Both ARM architectures have their NEON packing kernels (src/arm/pack_neon.S,
// src/aarch64/pack_neon.S).
#define QUENDRAL_NEON_PACKING                                                         \
  convert16msbto10_neon, convert16lsbto10_neon, convert8to10_neon,                    \
      convert16lsbto10_merge_neon, convert8to10_merge_neon
const KernelSet kNeon = {
    "neon",
    {convert10to16_neon, convert10to16lsb_neon, convert10to8_neon, convert10to16lsb_split_neon,
     convert10to8_split_neon, QUENDRAL_NEON_PACKING},
    nullptr,
    nullptr};
#endif
#if defined(__x86_64__)
const Kernels kSsse3Streaming = {
    convert10to16_ssse3_streaming, convert10to16lsb_ssse3_streaming, convert10to8_ssse3_streaming,
    convert10to16lsb_split_ssse3_streaming, convert10to8_split_ssse3_streaming,
    QUENDRAL_NO_STREAMING_PACKING};
const KernelSet kSsse3 = {
    "ssse3",
    {convert10to16_ssse3, convert10to16lsb_ssse3, convert10to8_ssse3,
     convert10to16lsb_split_ssse3, convert10to8_split_ssse3, QUENDRAL_X86_PACKING(ssse3)},
    &kSsse3Streaming,
    quendral_x86_store_fence};
const Kernels kAvx2Streaming = {
    convert10to16_avx2_streaming, convert10to16lsb_avx2_streaming, convert10to8_avx2_streaming,
    convert10to16lsb_split_avx2_streaming, convert10to8_split_avx2_streaming,
    QUENDRAL_AVX2_STREAMING_PACKING};
const KernelSet kAvx2 = {
    "avx2",
    {convert10to16_avx2, convert10to16lsb_avx2, convert10to8_avx2, convert10to16lsb_split_avx2,
     convert10to8_split_avx2, QUENDRAL_X86_PACKING(avx2)},
    &kAvx2Streaming,
    quendral_x86_store_fence};
// An AVX-512 kernel is in its set only where it runs at least 1.1x the AVX2 kernel in the
// caches (256x64) and no slower out of them (1080p, 4K): every ordinary kernel does
// (1.3 to 2.2x in the caches), but the 16-bit streaming ones ran at medians of 0.98 to
// 1.08x in the caches, where non-temporal stores bound both, so the set streams them with
// AVX2's.
const Kernels kAvx512Streaming = {
    convert10to16_avx2_streaming, convert10to16lsb_avx2_streaming, convert10to8_avx512_streaming,
    convert10to16lsb_split_avx2_streaming, convert10to8_split_avx512_streaming,
    QUENDRAL_AVX2_STREAMING_PACKING};
const KernelSet kAvx512 = {
    "avx512",
    {convert10to16_avx512, convert10to16lsb_avx512, convert10to8_avx512,
     convert10to16lsb_split_avx512, convert10to8_split_avx512, QUENDRAL_X86_PACKING(avx2)},
    &kAvx512Streaming,
    quendral_x86_store_fence};
#endif

// Portable first, fastest last. The 32-bit ARM build is compiled for NEON, so a CPU
// that runs it at all has the unit; every AArch64 CPU has it.
const KernelSet* const kBuilt[] = {
    &kPortable,
#if defined(__arm__) || defined(__aarch64__)
    &kNeon,
#endif
#if defined(__x86_64__)
    &kSsse3,    &kAvx2, &kAvx512,
#endif
};
constexpr int kBuiltCount = sizeof(kBuilt) / sizeof(kBuilt[0]);

#if defined(__x86_64__)
// How many of the x86 sets (SSSE3, AVX2, AVX-512 in that order) this CPU runs. A set
// needs the instructions and, for 256- and 512-bit registers, an OS that saves them on a
// context switch (XCR0, read with XGETBV once CPUID says the OS uses XSAVE).
int usable_x86_sets() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_SSSE3) == 0) return 0;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return 1;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned kXmmYmmState = 0x6;      // SSE and AVX state
  constexpr unsigned kZmmState = 0x6 | 0xE0;  // and opmask, ZMM0-15 upper halves, ZMM16-31
  if ((xcr0_low & kXmmYmmState) != kXmmYmmState) return 1;
  if (__get_cpuid_max(0, nullptr) < 7) return 1;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if ((ebx & bit_AVX2) == 0) return 1;
  constexpr unsigned kAvx512Ebx = bit_AVX512F | bit_AVX512BW;
  if ((xcr0_low & kZmmState) != kZmmState || (ebx & kAvx512Ebx) != kAvx512Ebx ||
      (ecx & bit_AVX512VBMI) == 0) {
    return 2;
  }
  return 3;
}
#endif

int usable_count() {
#if defined(__x86_64__)
  return 1 + usable_x86_sets();
#else
  return kBuiltCount;
#endif
}

}  // namespace

const KernelSet& portable_kernels() { return kPortable; }

int built_kernel_sets(const KernelSet* const** sets) {
  *sets = kBuilt;
  return kBuiltCount;
}

int usable_kernel_sets(const KernelSet* const** sets) {
  *sets = kBuilt;
  return usable_count();
}

const KernelSet& choose_kernels(const char* requested, int usable) {
  if (usable < 1) usable = 1;
  if (usable > kBuiltCount) usable = kBuiltCount;
  if (requested != nullptr) {
    for (int i = 0; i < usable; ++i) {
      if (strcmp(requested, kBuilt[i]->name) == 0) return *kBuilt[i];
    }
  }
  return *kBuilt[usable - 1];
}

const KernelSet& choose_kernels(const char* requested) {
  return choose_kernels(requested, usable_count());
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
