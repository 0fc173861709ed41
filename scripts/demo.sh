#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what is missing (CMake, Ninja, g++,
# CLI11, libpng, and GoogleTest, which the host preset configures), builds the quendral program of the host preset and runs `quendral demo`,
# which converts a built-in 1920x1080 test frame and writes the frames and pictures into
# ./quendral-demo (or the directory given).
#   scripts/demo.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

declare -A needs=([cmake]=cmake [ninja]=ninja-build [g++]=g++)
missing=()
for cmd in "${!needs[@]}"; do
  command -v "$cmd" >/dev/null 2>&1 || missing+=("${needs[$cmd]}")
done
[ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
[ -f /usr/include/png.h ] || missing+=(libpng-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

(cd "$root" && cmake --preset host >/dev/null &&
  cmake --build --preset host --target quendral -j "$(nproc 2>/dev/null || echo 2)" >/dev/null)
exec "$root/build/host/tools/quendral/quendral" demo "$@"
