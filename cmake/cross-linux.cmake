# Included by the cross toolchain files once they have set QUENDRAL_CROSS_TARGET (the GNU
# triple of Debian's cross packages) and QUENDRAL_QEMU (the qemu-user that runs the tests).
# Libraries, headers and packages come from the target's sysroot; programs from the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRAL_CROSS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDRAL_QEMU} -L /usr/${QUENDRAL_CROSS_TARGET})
# QUENDRAL_BRANCH_PROTECTION (AArch64): -mbranch-protection=VALUE for everything built,
# the tests and GoogleTest included, as Android builds arm64 code with "standard" (BTI
# landing pads and return-address signing).
if(QUENDRAL_BRANCH_PROTECTION)
  foreach(lang C CXX ASM)
    string(APPEND CMAKE_${lang}_FLAGS_INIT " -mbranch-protection=${QUENDRAL_BRANCH_PROTECTION}")
  endforeach()
endif()
