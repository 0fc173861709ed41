#!/usr/bin/env bash
# The scripts a user runs, as they go wrong. Their build steps are silent when they work
# and show their output when they fail: on a copy of the tree with a compile error, each
# script shows the compiler's message and nothing of the configure step that worked. With
# a CMake too old for the presets, each says so, and what to do, before configuring.
# Nothing is installed: sudo and apt-get are stand-ins that refuse.
#   scripts_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
scripts=("demo.sh" "test.sh host" "bench.sh" "gst-bench.sh")

# stand_in DIR NAME SCRIPT: an executable NAME in DIR that runs the sh SCRIPT.
stand_in() { mkdir -p "$1" && printf '#!/bin/sh\n%s\n' "$3" >"$1/$2" && chmod +x "$1/$2"; }
for tool in sudo apt-get; do stand_in bin $tool "echo 'the test installs nothing' >&2; exit 1"; done
export PATH=$work/bin:$PATH
# shows PATTERN: out.txt matches, or is shown.
shows() { grep -Eq "$1" out.txt || { cat out.txt; false; }; }
lacks() { ! grep -Eq "$1" out.txt || { cat out.txt; false; }; }

# The helper on its own: silent and 0 when the command works; its output (the end of a
# long one) and its status when it fails.
source "$source_dir/scripts/common.sh"
quietly logs/ok.log sh -c 'echo working' >out.txt 2>&1
check "quietly: a command that works: status $?" [ $? -eq 0 ]
check "and nothing printed" [ ! -s out.txt ]
quietly logs/bad.log sh -c 'echo the reason; exit 3' >out.txt 2>&1
check "a command that fails: status $?" [ $? -eq 3 ]
check "its output shown" shows '^the reason$'
quietly logs/long.log sh -c 'seq 1000; exit 1' >out.txt 2>&1
check "a long output: its end shown" shows '^1000$'
check "and where the rest is" shows 'the last 200 of 1000 lines of logs/long.log'
check "but not its start" lacks '^800$'

copy_tree "$source_dir" tree
echo 'int quendral_broken = ;  // a deliberate compile error' >>tree/src/geometry.cc
for script in "${scripts[@]}"; do
  # shellcheck disable=SC2086  # the script and its arguments
  tree/scripts/$script >out.txt 2>&1
  status=$?
  check "$script with a compile error: status $status" [ $status -ne 0 ]
  check "$script shows the compiler's message" shows 'geometry\.cc:[0-9]+:[0-9]+: error:'
  check "$script hides the configure step" lacks 'Build files have been written'
done

stand_in old cmake '[ "$1" = --version ] && { echo "cmake version 3.22.1"; exit 0; }
echo "an old CMake ran: $*"; exit 1'
for script in "${scripts[@]}"; do
  # shellcheck disable=SC2086
  PATH=$work/old:$PATH tree/scripts/$script >out.txt 2>&1
  status=$?
  check "$script with CMake 3.22: status $status" [ $status -ne 0 ]
  check "$script names the versions" shows 'CMake 3\.22\.1 is too old.*3\.25'
  check "$script says what to do" shows 'Install a newer CMake'
  check "$script does not configure" lacks 'an old CMake ran'
done

finish scripts
