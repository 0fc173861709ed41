#!/usr/bin/env bash
# Configures, builds and tests every preset: host, asan, armv7 and arm64 (g++) and
# armv7-clang and arm64-clang (clang with its integrated assembler, as the NDK builds), the
# ARM ones under qemu. Installs what it is missing from Debian's packages first.
#   scripts/test.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host asan armv7 arm64 armv7-clang arm64-clang)

# command -> Debian package that provides it
declare -A needs=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [clang]=clang [clang++]=clang
  [pkg-config]=pkg-config
  [arm-linux-gnueabihf-g++]=g++-arm-linux-gnueabihf
  [aarch64-linux-gnu-g++]=g++-aarch64-linux-gnu
  [qemu-arm]=qemu-user [qemu-aarch64]=qemu-user
)
missing=()
for cmd in "${!needs[@]}"; do
  command -v "$cmd" >/dev/null 2>&1 || missing+=("${needs[$cmd]}")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
[ -f /usr/include/png.h ] || missing+=(libpng-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)  # bench/, host only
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
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "all presets passed: ${presets[*]}"
