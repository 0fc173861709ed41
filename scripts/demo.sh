#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what is missing (CMake, Ninja, g++,
# CLI11, libpng, and GoogleTest, which the host preset configures), builds the quendral
# program of the host preset and runs `quendral demo`, which converts a built-in 1920x1080
# test frame and writes the frames and pictures into ./quendral-demo (or the directory
# given). The build prints nothing unless it fails; its logs are build/host/*.log.
#   scripts/demo.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/scripts/common.sh"
need_host_preset
install_missing

echo "building quendral (host preset)..." >&2
(cd "$root" && build_preset host quendral)
exec "$root/build/host/tools/quendral/quendral" demo "$@"
