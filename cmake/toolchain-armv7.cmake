# 32-bit ARM with NEON (armeabi-v7a class), Debian's cross g++; tests run under qemu-arm.
# With unwind tables, as the NDK builds: Debian's armhf compiler emits none for C and for
# C++ without exceptions, and a stack through the library would stop at its first frame.
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(QUENDRAL_CROSS_TARGET arm-linux-gnueabihf)
set(QUENDRAL_QEMU qemu-arm)
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -funwind-tables")
endforeach()
# Without it, g++ notes at every std::vector iterator passed by value that GCC 7.1 changed
# how such arguments are passed: nothing here links code built by an older GCC.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabihf-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
