// Built into the kernel tests of a build with BTI landing pads (-mbranch-protection).
//
// The kernels under test are linked into the test program, whose start files (Debian's
// crt1.o, crti.o and crtbegin.o) have no landing pads and no property note, so the linker
// leaves the program unmarked and the loader leaves its pages unguarded. Here the
// program's code is guarded instead (PROT_BTI) while the tests run: from after the
// constructors, which include libgcc's (no landing pads either), to before exit runs the
// start files' destructors. All that runs in between, the kernels, the tests and
// GoogleTest, is built with landing pads. The shared library, whose objects all carry the
// note, is guarded by the loader itself.
//
// The tests show that both guards are on: an indirect call to an instruction that is not a
// landing pad dies of SIGILL, in the program and in a library linked as the library is.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef PROT_BTI
#define PROT_BTI 0x10
#endif

extern "C" void convert10to16_neon(const uint8_t* src, uint8_t* dst, int width, int rows,
                                   ptrdiff_t src_skip, ptrdiff_t dst_skip);

namespace {

int guard_error = -1;  // errno of the program's guarding, 0 once it is on

// The program's executable segments, read and execute, with PROT_BTI or without.
int protect_program(int prot) {
  int error = 0;
  struct Request {
    int prot;
    int* error;
  } request = {prot, &error};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const Request& r = *static_cast<Request*>(data);
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
          const uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
          const uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          if (mprotect(reinterpret_cast<void*>(start), end - start, r.prot) != 0) {
            *r.error = errno;
          }
        }
        return 1;  // the first object is the program
      },
      &request);
  return error;
}

// Around all the tests of the program.
class ProgramGuard : public testing::Environment {
 public:
  void SetUp() override { guard_error = protect_program(PROT_READ | PROT_EXEC | PROT_BTI); }
  void TearDown() override { protect_program(PROT_READ | PROT_EXEC); }
};
testing::Environment* const program_guard = testing::AddGlobalTestEnvironment(new ProgramGuard);

// BTI (hint #32 to #39) and PACIASP/PACIBSP, the instructions an indirect call may land on.
bool is_landing_pad(uint32_t instruction) {
  return (instruction & 0xffffff3f) == 0xd503241f || instruction == 0xd503233f ||
         instruction == 0xd503237f;
}

uint32_t instruction_at(const void* code, size_t index) {
  uint32_t instruction;
  std::memcpy(&instruction, static_cast<const char*>(code) + 4 * index, 4);
  return instruction;
}

// A crash in a death test's child leaves no core file behind. A child that survives
// leaves by _exit: exit would run the start files' destructors on guarded pages.
void no_core_file() {
  const rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(BranchProtection, TheProgramIsGuarded) {
  EXPECT_EQ(guard_error, 0) << "mprotect(PROT_BTI): " << std::strerror(guard_error)
                            << " (a CPU without BTI? qemu-aarch64 -cpu max has it)";
}

TEST(BranchProtection, AKernelCalledPastItsLandingPadFaults) {
  ASSERT_EQ(guard_error, 0);
  const void* kernel = reinterpret_cast<const void*>(&convert10to16_neon);
  ASSERT_TRUE(is_landing_pad(instruction_at(kernel, 0))) << "no landing pad at the kernel";
  ASSERT_FALSE(is_landing_pad(instruction_at(kernel, 1)));
  std::vector<uint8_t> src(40), dst(64);
  using Kernel = decltype(&convert10to16_neon);
  Kernel volatile at_entry = &convert10to16_neon;
  at_entry(src.data(), dst.data(), 32, 1, 0, 0);  // through its landing pad: runs
  Kernel volatile past_entry = reinterpret_cast<Kernel>(reinterpret_cast<uintptr_t>(kernel) + 4);
  EXPECT_EXIT((no_core_file(), past_entry(src.data(), dst.data(), 32, 1, 0, 0), _exit(0)),
              testing::KilledBySignal(SIGILL), "");
}

TEST(BranchProtection, ALibraryFunctionCalledPastItsLandingPadFaults) {
  void* library = dlopen(QUENDRAL_BTI_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Probe = int (*)();
  const Probe probe = reinterpret_cast<Probe>(dlsym(library, "bti_probe"));
  ASSERT_NE(probe, nullptr) << dlerror();
  ASSERT_TRUE(is_landing_pad(instruction_at(reinterpret_cast<const void*>(probe), 0)));
  ASSERT_FALSE(is_landing_pad(instruction_at(reinterpret_cast<const void*>(probe), 1)));
  Probe volatile at_entry = probe;
  EXPECT_EQ(at_entry(), 1);
  Probe volatile past_entry = reinterpret_cast<Probe>(reinterpret_cast<uintptr_t>(probe) + 4);
  EXPECT_EXIT((no_core_file(), past_entry(), _exit(0)), testing::KilledBySignal(SIGILL), "");
}

}  // namespace
