#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what the program's build needs and
# the machine lacks (CMake, Ninja, g++, CLI11, libpng, and GoogleTest, which the host preset
# configures), builds the quendral program of the host preset and runs `quendral demo`,
# which converts a built-in 1920x1080 test frame and writes the frames and pictures into
# ./quendral-demo (or the directory given). Then it says where the program is and how to
# run it. The build prints nothing unless it fails; its logs are build/host/*.log.
#   scripts/demo.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/scripts/common.sh"
need_program_build
install_missing

echo "building quendral (host preset)..." >&2
(cd "$root" && build_preset host quendral)
quendral=$root/build/host/tools/quendral/quendral
status=0
"$quendral" demo "$@" || status=$?
cat <<MESSAGE

quendral is $quendral
  $quendral --help            the commands and exit statuses
  $quendral help convert      one command's options and examples
MESSAGE
exit "$status"
