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
