#!/usr/bin/env bash
# `quendral demo` as a newcomer runs it: it passes, writes the three frames and two PNG
# pictures, and its packed frame converts from the command line to the same P010 and NV12.
# A directory it cannot make is an output error.
#   demo_test.sh PATH_TO_QUENDRAL
set -uo pipefail
quendral=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"
size_is() { [ "$(stat -c %s "$1")" -eq "$2" ]; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }

"$quendral" demo >demo.txt
check "demo exit status $?" [ $? -eq 0 ]
cat demo.txt
check "the verdict" grep -q '^verdict: PASS' demo.txt
check "the speed" grep -Eq 'P010 +[0-9.]+ frames/s +[0-9.]+ GB/s' demo.txt
check "the speed is said to be in cache" grep -q 'the same frame converted again and again, so in cache' demo.txt
check "and where to time frames out of cache" grep -q 'scripts/bench.sh times frames out of cache' demo.txt
check "NV12 said to be truncated" grep -q 'NV12 byte = sample >> 2, truncated' demo.txt
frame=quendral-demo/bars-1920x1080
check "packed input" size_is $frame.packed10 3888000
check "P010 output" size_is $frame.p010 6220800
check "NV12 output" size_is $frame.nv12 3110400
check "P010 picture" is_png $frame.p010.png
check "NV12 picture" is_png $frame.nv12.png
"$quendral" convert -s 1920x1080 --to p010 $frame.packed10 again.p010
check "convert of the demo frame to P010" cmp -s again.p010 $frame.p010
"$quendral" convert -s 1920x1080 --to nv12 --threads 4 $frame.packed10 again.nv12
check "convert of the demo frame to NV12" cmp -s again.nv12 $frame.nv12

"$quendral" demo elsewhere/nested >/dev/null 2>err.txt
check "a directory that cannot be made: exit status $?" [ $? -eq 5 ]
check "its message" grep -q 'cannot make the directory elsewhere/nested' err.txt

finish demo
