#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what the program's and the element's
# builds need and the machine lacks (CMake, Ninja, g++, CLI11, libpng, GoogleTest, which
# the host preset configures, and GStreamer's development files and tools), builds the
# quendral program and the quendralconvert element of the host preset and runs `quendral
# demo`, which converts a built-in 1920x1080 test frame and writes the frames and pictures
# into ~/quendral-demo (or the directory given), outside the repository. Then it says where
# the program and the element are and how to run them. The build prints nothing unless it
# fails; its logs are build/host/*.log.
#   scripts/demo.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/scripts/common.sh"
need_program_build
need_element_build
install_missing

echo "building quendral and quendralconvert (host preset)..." >&2
(cd "$root" && build_preset host quendral gstquendral)
quendral=$root/build/host/tools/quendral/quendral
status=0
"$quendral" demo "${1:-$HOME/quendral-demo}" || status=$?
cat <<MESSAGE

quendral is $quendral
  $quendral --help            the commands and exit statuses
  $quendral help convert      one command's options and examples
the element quendralconvert is in $root/build/host/gst
  export GST_PLUGIN_PATH=$root/build/host/gst; gst-inspect-1.0 quendralconvert
MESSAGE
exit "$status"
