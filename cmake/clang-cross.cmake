# Included by the clang toolchain files once they have set QUENDRAL_CROSS_TARGET,
# QUENDRAL_QEMU and QUENDRAL_CLANG_FLAGS: Debian's clang with its integrated assembler, as
# the NDK builds, and lld, over the binutils, C library and crt files of the cross g++
# packages.
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER clang)
  set(CMAKE_${lang}_COMPILER_TARGET ${QUENDRAL_CROSS_TARGET})
  set(CMAKE_${lang}_FLAGS_INIT "${QUENDRAL_CLANG_FLAGS} -fintegrated-as")
endforeach()
set(CMAKE_CXX_COMPILER clang++)
# Linked by lld, the NDK's linker, so that the version script and the -z options of the
# library are checked by the linker that links it for Android. The inspection tools the
# tests use are the binutils of the cross packages, as for the g++ build.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -fuse-ld=lld)
endforeach()
foreach(tool AR RANLIB NM OBJDUMP READELF STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${QUENDRAL_CROSS_TARGET}-${name})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
