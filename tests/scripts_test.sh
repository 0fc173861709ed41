#!/usr/bin/env bash
# The scripts a user runs, as they go wrong. Their build steps are silent when they work
# and show their output when they fail: on a copy of the tree with a compile error, each
# script shows the compiler's message and nothing of the configure step that worked. With
# a CMake too old for the presets, each says so, and what to do, before configuring. On a
# small stand-in project with the scripts: test.sh prints one line per preset and only the
# failing tests' output, and demo.sh ends by saying where the program is and how to run it.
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

# A stand-in project under the real scripts: a host preset with a test that passes, one
# that fails while the file `fail` exists, one that is skipped, and a target quendral that
# makes a program reporting its arguments (and exiting with $DEMO_STATUS).
mkdir -p small/scripts && cp "$source_dir"/scripts/*.sh small/scripts/
cat >small/CMakePresets.json <<'PRESETS'
{
  "version": 6,
  "configurePresets": [{"name": "host", "generator": "Ninja", "binaryDir": "${sourceDir}/build/${presetName}"}],
  "buildPresets": [{"name": "host", "configurePreset": "host"}],
  "testPresets": [{"name": "host", "configurePreset": "host", "output": {"outputOnFailure": true}}]
}
PRESETS
cat >small/CMakeLists.txt <<'PROJECT'
cmake_minimum_required(VERSION 3.22)
project(small NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo the output of the passing test")
add_test(NAME breaks COMMAND sh -c "echo the output of the failing test; test ! -e fail"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME skips COMMAND sh -c "echo 'skipped: nothing to test here'; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_custom_target(quendral
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools/quendral
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/program ${CMAKE_BINARY_DIR}/tools/quendral/quendral)
add_custom_target(gstquendral)
PROJECT
printf '#!/bin/sh\necho "the program ran: $*"\nexit ${DEMO_STATUS:-0}\n' >small/program
chmod +x small/program

touch small/fail
small/scripts/test.sh host >out.txt 2>&1
check "test.sh with a failing test: status $?" [ $? -ne 0 ]
check "one line for the preset" shows '^host +[0-9]+m[0-9]{2}s \(build [0-9]+m[0-9]{2}s, tests [0-9]+m[0-9]{2}s\): 1 of 3 tests passed, 1 skipped; failed: breaks$'
check "the output of the failing test" shows "the output of the failing test"
check "not the passing test's" lacks "the output of the passing test"
check "where the full log is" shows 'build/host/ctest-host\.log'
check "which has every test's output" grep -q "the output of the passing test" small/build/host/ctest-host.log
rm small/fail
small/scripts/test.sh host >out.txt 2>&1
check "test.sh when the tests pass: status $?" [ $? -eq 0 ]
check "one line for the preset" shows '^host +[0-9]+m[0-9]{2}s \(build .*\): 2 tests passed, 1 skipped$'
check "why one was skipped" shows '^    skipped in skips: nothing to test here$'
check "and no test's output" lacks "the output of"
check "and the end" shows '^all presets passed$'
check "with what to run next" shows '^next: scripts/demo\.sh'
check "and nothing else" [ "$(wc -l <out.txt)" -eq 4 ]

small/scripts/demo.sh elsewhere >out.txt 2>&1
check "demo.sh: status $?" [ $? -eq 0 ]
check "it runs the demo" shows '^the program ran: demo elsewhere$'
program=$work/small/build/host/tools/quendral/quendral
check "it says where the program is" shows "^quendral is $program\$"
check "and how to run it" shows "^  $program --help "
check "and where the element is" shows "^the element quendralconvert is in $work/small/build/host/gst\$"
HOME=$work/home small/scripts/demo.sh >out.txt 2>&1
check "demo.sh writes into ~/quendral-demo by default" shows "^the program ran: demo $work/home/quendral-demo\$"
DEMO_STATUS=1 small/scripts/demo.sh >out.txt 2>&1
check "demo.sh when the demo fails: status $?" [ $? -eq 1 ]
check "it still says where the program is" shows "^quendral is $program\$"

finish scripts
