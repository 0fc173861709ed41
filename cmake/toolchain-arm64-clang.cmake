# AArch64 (arm64-v8a class) built by clang as the NDK builds it; tests run under
# qemu-aarch64 on its CPU with every feature, BTI and PAC among them.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUENDRAL_CROSS_TARGET aarch64-linux-gnu)
set(QUENDRAL_QEMU qemu-aarch64 -cpu max)
set(QUENDRAL_CLANG_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/clang-cross.cmake)
