# 32-bit ARM with NEON (armeabi-v7a class) built by clang as the NDK builds it, with unwind
# tables; tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(QUENDRAL_CROSS_TARGET arm-linux-gnueabihf)
set(QUENDRAL_QEMU qemu-arm)
set(QUENDRAL_CLANG_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard -funwind-tables")
include(${CMAKE_CURRENT_LIST_DIR}/clang-cross.cmake)
