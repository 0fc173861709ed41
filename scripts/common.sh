# shellcheck shell=bash
# Sourced by the scripts here. What they need from the machine: note what is missing, then
# install it from Debian's packages in one go (with sudo unless already root), with a check
# that CMake is new enough for the presets. Build steps run quietly: what they print goes
# to a log, shown only when the step fails.
#   need_command COMMAND PACKAGE    need_file GLOB PACKAGE
#   need_program_build    need_host_preset    install_missing
#   quietly LOG COMMAND...    build_jobs    build_preset PRESET [TARGET...]
#   test_preset PRESET LOG
missing=()
need_command() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { compgen -G "$1" >/dev/null || missing+=("$2"); }

# What the quendral program of the host preset builds with: the host preset configures its
# tests too, hence GoogleTest. Nothing of GStreamer: without it the element is left out.
need_program_build() {
  need_command cmake cmake
  need_command ninja ninja-build
  need_command g++ g++
  need_file /usr/src/googletest/CMakeLists.txt googletest
  need_file /usr/include/CLI/CLI.hpp libcli11-dev
  need_file /usr/include/png.h libpng-dev
}

# The GStreamer element and what runs it: GStreamer's development files (the element is
# left out of a build without them), gst-launch-1.0 and rawvideoparse.
need_element_build() {
  need_command pkg-config pkg-config
  need_file /usr/include/gstreamer-1.0/gst/check/gstharness.h libgstreamer1.0-dev
  need_file /usr/include/gstreamer-1.0/gst/video/video.h libgstreamer-plugins-base1.0-dev
  need_command gst-launch-1.0 gstreamer1.0-tools
  need_file "/usr/lib/*/gstreamer-1.0/libgstrawparse.so" gstreamer1.0-plugins-base
}

# What the host preset builds and tests with: the program, the GStreamer element and the
# tests of both.
need_host_preset() {
  need_program_build
  need_element_build  # also what the program's tests against videoconvert run
  # the scripts' test runs gst-bench.sh, which needs multifilesrc
  need_file "/usr/lib/*/gstreamer-1.0/libgstmultifile.so" gstreamer1.0-plugins-good
  # the element's tests feed x265enc and vp9enc, and decode H.265 back with avdec_h265
  need_file "/usr/lib/*/gstreamer-1.0/libgstx265.so" gstreamer1.0-plugins-bad
  need_file "/usr/lib/*/gstreamer-1.0/libgstvpx.so" gstreamer1.0-plugins-good
  need_file "/usr/lib/*/gstreamer-1.0/libgstlibav.so" gstreamer1.0-libav
}

# Installs what was noted; checks CMake's version before, when it is there already (so as
# not to install the rest for nothing), or after installing it.
install_missing() {
  if command -v cmake >/dev/null; then need_preset_cmake; fi
  [ ${#missing[@]} -gt 0 ] || return 0
  local packages sudo=""
  packages=$(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')
  if ! command -v apt-get >/dev/null; then
    echo "missing: $packages(Debian's package names). These scripts install with apt-get;" \
      "install them with your system's package manager and run this again." >&2
    exit 1
  fi
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: $packages"
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/quendral-install.XXXXXX")
  quietly "$log" $sudo apt-get update
  # shellcheck disable=SC2086  # one word per package
  quietly "$log" $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages
  rm -f "$log"
  need_preset_cmake
}

# CMakePresets.json is version 6, which CMake reads from 3.25 on; an older one would fail
# later, in `cmake --preset`, with a message about the presets file.
need_preset_cmake() {
  local version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  if [ -n "$version" ] && [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" = 3.25 ]
  then
    return 0
  fi
  cat >&2 <<MESSAGE
CMake ${version:-of unknown version} is too old for the presets, which need 3.25 or later
(Debian 12 and Ubuntu 24.04 or later package it). Install a newer CMake (for example
\`pip install cmake\`) and run this again, or build without the presets as
docs/building.md shows (CMake 3.22 or later).
MESSAGE
  exit 1
}

# quietly LOG COMMAND...: runs COMMAND with its output in LOG; when it fails, shows the
# end of LOG on standard error and returns its status.
quietly() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 && return 0
  local status=$? lines
  lines=$(wc -l <"$log")
  echo "failed (status $status): $*" >&2
  [ "$lines" -le 200 ] || echo "... the last 200 of $lines lines of $log:" >&2
  tail -n 200 "$log" >&2
  return "$status"
}

# Parallel jobs: CMake's own variable where it is set, else one a core.
build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"; }

# build_preset PRESET [TARGET...]: configures and builds PRESET (only TARGET, when given),
# quietly, with its logs build/PRESET/configure.log and build.log. From the top of the tree.
build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  quietly "build/$preset/configure.log" cmake --preset "$preset" &&
    quietly "build/$preset/build.log" cmake --build --preset "$preset" "${targets[@]}" \
      -j "$(build_jobs)"
}

# test_preset PRESET LOG: runs the tests of PRESET, whose build tree holds LOG, and keeps in
# LOG all they print: ctest's report, then every test's output. Prints one line, "N tests
# passed" (", M skipped"), or, when some fail, each failing test's output and then "N of T
# tests passed" (", M skipped") "; failed: NAMES". Returns ctest's status.
test_preset() {
  local preset=$1 log=$2 status=0
  mkdir -p "$(dirname "$log")"
  ctest --preset "$preset" -j "${CTEST_PARALLEL_LEVEL:-$(build_jobs)}" >"$log" 2>&1 || status=$?
  awk -v logfile="$log" -v status="$status" '
    # "12/96 Test #12: cli ......***Failed  3.10 sec": a test ends; its output follows
    # (ctest shows the output of failing tests) until the next test starts or ends.
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      failing = $0 !~ /Passed|Not Run|Skipped/
      if (failing) { name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
                     sub(/ .*/, "", name); failed = failed " " name; print }
      next
    }
    /^ *Start +[0-9]+: / { failing = 0; next }
    /^[0-9]+% tests passed, / { failing = 0; total = $NF; bad = $4; summary = 1 }
    /\(Disabled\)|\(Skipped\)|Not Run/ && !/ Test +#/ { skipped++ }
    failing { print "    " $0 }
    END {
      if (!summary) {
        print "ctest ended without a summary (status " status "); see " logfile
        exit
      }
      passed = total - bad - skipped  # ctest counts skipped tests among those that passed
      line = bad == 0 ? passed " tests passed" : passed " of " total " tests passed"
      if (skipped) line = line ", " skipped " skipped"
      if (bad) line = line "; failed:" failed
      print line
    }' "$log"
  # Then every test's command and whole output, which ctest keeps in its build tree.
  local every=$(dirname "$log")/Testing/Temporary/LastTest.log
  [ ! -f "$every" ] || { echo; echo "--- every test's output ($every)"; cat "$every"; } >>"$log"
  return "$status"
}
