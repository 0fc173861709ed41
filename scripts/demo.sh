#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what is missing (CMake, Ninja, g++,
# CLI11, libpng, and GoogleTest, which the host preset configures), builds the quendral
# program of the host preset and runs `quendral demo`,
# which converts a built-in 1920x1080 test frame and writes the frames and pictures into
# ./quendral-demo (or the directory given).
#   scripts/demo.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/scripts/install-missing.sh"
need_command cmake cmake
need_command ninja ninja-build
need_command g++ g++
need_file /usr/src/googletest/CMakeLists.txt googletest  # the host preset builds the tests
need_file /usr/include/CLI/CLI.hpp libcli11-dev
need_file /usr/include/png.h libpng-dev
install_missing

(cd "$root" && cmake --preset host >/dev/null &&
  cmake --build --preset host --target quendral -j "$(nproc 2>/dev/null || echo 2)" >/dev/null)
exec "$root/build/host/tools/quendral/quendral" demo "$@"
