# Sourced by the shell tests: runs them in a scratch directory that goes away at the end,
# and counts what passed and failed. `check` keeps what its command prints and shows it
# only when the command fails.
#   pass | fail WHY | check DESCRIPTION COMMAND... | finish NAME (the script's status)
#   copy_tree SOURCE DEST    need_gst_launch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() {
  local what=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then pass; else
    fail "$what"
    cat "$work/check.log"
  fi
}
finish() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# copy_tree SOURCE DEST: a copy of the source tree without its build trees and git data,
# for a test that builds from the tree or changes it.
copy_tree() {
  mkdir -p "$2" &&
    tar -C "$1" --exclude=./build --exclude=./.git --exclude=./quendral-demo -cf - . |
    tar -C "$2" -xf -
}

# need_gst_launch: the test runs GStreamer's own conversion; without gst-launch-1.0 it is
# skipped (ctest's status 77), except in CI, which installs it.
need_gst_launch() {
  command -v gst-launch-1.0 >/dev/null 2>&1 && return 0
  if [ "${CI:-}" = true ]; then
    echo "FAIL: gst-launch-1.0 is missing; scripts/test.sh installs gstreamer1.0-tools"
    exit 1
  fi
  echo "skipped: no gst-launch-1.0 (gstreamer1.0-tools and gstreamer1.0-plugins-base)"
  exit 77
}
