# AArch64 (arm64-v8a class), Debian's cross g++; tests run under qemu-aarch64 on its CPU
# with every feature, BTI and PAC among them: it faults on an indirect branch to anything
# but a landing pad in pages marked for BTI.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUENDRAL_CROSS_TARGET aarch64-linux-gnu)
set(QUENDRAL_QEMU qemu-aarch64 -cpu max)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
