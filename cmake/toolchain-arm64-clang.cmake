# AArch64 (arm64-v8a class) built by Debian's clang with its integrated assembler, as the
# NDK builds it; binutils, C library and crt files come from the cross g++ packages of the
# arm64 preset. Tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUENDRAL_CLANG_TARGET aarch64-linux-gnu)
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER clang)
  set(CMAKE_${lang}_COMPILER_TARGET ${QUENDRAL_CLANG_TARGET})
  set(CMAKE_${lang}_FLAGS_INIT "-fintegrated-as")
endforeach()
set(CMAKE_CXX_COMPILER clang++)
# clang drives the GNU linker of the cross packages itself; the inspection tools the tests
# use are the same binutils, so they read the library exactly as for the g++ build.
foreach(tool AR RANLIB NM OBJDUMP READELF STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${QUENDRAL_CLANG_TARGET}-${name})
endforeach()
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRAL_CLANG_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${QUENDRAL_CLANG_TARGET})
