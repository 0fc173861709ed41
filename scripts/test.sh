#!/usr/bin/env bash
# Configures, builds and tests every preset: host, asan, tsan, valgrind (the host build's
# tests under valgrind memcheck), fuzz (the corpus and a bounded libFuzzer run, 60 s or
# QUENDRAL_FUZZ_SECONDS), armv7 and arm64 (g++), and armv7-clang and arm64-clang (clang with
# its integrated assembler, as the NDK builds), the ARM ones under qemu. Installs what it is
# missing from Debian's packages first.
#   scripts/test.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host asan tsan valgrind fuzz armv7 arm64 armv7-clang arm64-clang)

source scripts/install-missing.sh
need_command cmake cmake
need_command ninja ninja-build
need_command g++ g++
need_file /usr/src/googletest/CMakeLists.txt googletest  # the host preset builds the tests
need_command clang clang
need_command clang++-14 clang-14
need_command pkg-config pkg-config
need_command arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
need_command qemu-arm qemu-user
need_command qemu-aarch64 qemu-user
need_command valgrind valgrind
need_file /usr/include/CLI/CLI.hpp libcli11-dev
need_file /usr/include/png.h libpng-dev
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev  # bench/, host only
# the program's tests against GStreamer's conversion: gst-launch-1.0, rawvideoparse, videoconvert
need_command gst-launch-1.0 gstreamer1.0-tools
need_file "/usr/lib/*/gstreamer-1.0/libgstrawparse.so" gstreamer1.0-plugins-base
# libFuzzer and the other sanitizer run-times of clang 14
need_file "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" libclang-rt-14-dev
install_missing

jobs=$(nproc 2>/dev/null || echo 2)
for preset in "${presets[@]}"; do
  echo "=== $preset"
  configure=$preset
  [ "$preset" != valgrind ] || configure=host  # the host build, its tests under valgrind
  cmake --preset "$configure" >/dev/null
  cmake --build --preset "$configure" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  # What the soak, the corpus replay and the fuzzer did, from the log ctest keeps.
  log=build/$configure/Testing/Temporary/LastTest.log
  [ ! -f "$log" ] || grep -hE '^(soak seed|replayed [0-9]+ inputs|Done [0-9]+ runs|stat::number_of_executed_units)' "$log" || true
done
echo "all presets passed: ${presets[*]}"
