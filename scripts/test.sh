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

# command -> Debian package that provides it
declare -A needs=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [clang]=clang [clang++]=clang
  [pkg-config]=pkg-config
  [arm-linux-gnueabihf-g++]=g++-arm-linux-gnueabihf
  [aarch64-linux-gnu-g++]=g++-aarch64-linux-gnu
  [qemu-arm]=qemu-user [qemu-aarch64]=qemu-user
  [clang++-14]=clang-14 [valgrind]=valgrind
)
missing=()
for cmd in "${!needs[@]}"; do
  command -v "$cmd" >/dev/null 2>&1 || missing+=("${needs[$cmd]}")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
[ -f /usr/include/png.h ] || missing+=(libpng-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)  # bench/, host only
# libFuzzer and the other sanitizer run-times of clang 14
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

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
