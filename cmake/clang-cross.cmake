# Included by the clang toolchain files once they have set QUENDRAL_CROSS_TARGET,
# QUENDRAL_QEMU and QUENDRAL_CLANG_FLAGS: Debian's clang with its integrated assembler, as
# the NDK builds, over the binutils, C library and crt files of the cross g++ packages.
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER clang)
  set(CMAKE_${lang}_COMPILER_TARGET ${QUENDRAL_CROSS_TARGET})
  set(CMAKE_${lang}_FLAGS_INIT "${QUENDRAL_CLANG_FLAGS} -fintegrated-as")
endforeach()
set(CMAKE_CXX_COMPILER clang++)
# clang drives the GNU linker of the cross packages itself; the inspection tools the tests
# use are the same binutils, so they read the library exactly as for the g++ build.
foreach(tool AR RANLIB NM OBJDUMP READELF STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${QUENDRAL_CROSS_TARGET}-${name})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
