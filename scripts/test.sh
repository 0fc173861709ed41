#!/usr/bin/env bash
# Configures, builds and tests every preset: host, asan, tsan, valgrind (the host build's
# tests under valgrind memcheck), fuzz (the corpus and a bounded libFuzzer run, 60 s or
# QUENDRAL_FUZZ_SECONDS), intsan (clang's integer-overflow sanitizers in trap mode, as
# Android builds media modules), armv7 and arm64 (g++), armv7-clang and arm64-clang (clang
# with its integrated assembler and lld, as the NDK builds, and the integer-overflow
# sanitizers), and arm64-bti and arm64-clang-bti (those two with branch protection, the
# tests with BTI enforced), the ARM ones under qemu. First installs from Debian's packages
# what the presets asked for need and the machine lacks.
# Each preset prints one line: its time and how many tests passed; a failing build shows the
# end of its log, failing tests their output. The full logs stay in build/PRESET/
# (configure.log, build.log, ctest-PRESET.log).
#   scripts/test.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."

all=(host asan tsan valgrind fuzz intsan armv7 arm64 armv7-clang arm64-clang arm64-bti
  arm64-clang-bti)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=("${all[@]}")

source scripts/common.sh
need_host_preset  # every preset but the cross ones configures it; cheap to have
for preset in "${presets[@]}"; do
  case $preset in
    host)
      need_command pkg-config pkg-config                             # the install test
      need_file /usr/include/benchmark/benchmark.h libbenchmark-dev  # bench/
      need_file /usr/include/libyuv.h libyuv-dev  # bench/'s two-pass route
      need_command clang-14 clang-14  # the header from C by the other compiler than g++'s
      need_command ffmpeg ffmpeg      # the program's output as ffmpeg reads it
      need_file "/usr/lib/*/gstreamer-1.0/libgstx265.so" gstreamer1.0-plugins-bad  # x265enc
      ;;
    asan | tsan) ;;
    valgrind) need_command valgrind valgrind ;;
    fuzz)
      need_command clang++-14 clang-14
      # libFuzzer and the other sanitizer run-times of clang 14
      need_file "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" \
        libclang-rt-14-dev
      ;;
    intsan) need_command clang++-14 clang-14 ;;  # trap mode: no sanitizer run time
    armv7 | armv7-clang)
      need_command arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
      need_command qemu-arm qemu-user
      ;;&
    arm64 | arm64-clang | arm64-bti | arm64-clang-bti)
      need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
      need_command qemu-aarch64 qemu-user
      ;;&
    *-clang | *-clang-bti)
      need_command clang clang
      need_command ld.lld lld
      ;;
    armv7 | arm64 | arm64-bti) ;;
    *)
      echo "unknown preset: $preset (the presets are: ${all[*]})" >&2
      exit 2
      ;;
  esac
done
install_missing

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
for preset in "${presets[@]}"; do
  start=$SECONDS
  configure=$preset
  [ "$preset" != valgrind ] || configure=host  # the host build, its tests under valgrind
  build_preset "$configure" || { echo "$preset: the build failed (build/$configure/*.log)"; exit 1; }
  built=$SECONDS
  status=0
  result=$(test_preset "$preset" "build/$configure/ctest-$preset.log") || status=$?
  took="$(duration $((SECONDS - start))) (build $(duration $((built - start))), tests $(duration $((SECONDS - built))))"
  printf '%s\n' "$result" | sed '$d'
  printf '%-16s %s: %s\n' "$preset" "$took" "$(printf '%s\n' "$result" | tail -n 1)"
  # From the log ctest keeps: what was skipped and why (a whole test, or a part of one,
  # prints "skipped: WHY"), and what the soak, the corpus replay and the fuzzer did.
  log=build/$configure/Testing/Temporary/LastTest.log
  [ ! -f "$log" ] || awk '
    /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[^:]*: /, "", test) }
    /^skipped: |is not usable on this CPU/ && !/^Skip regular expression/ {
      print "    skipped in " test ": " $0 }
    /^(soak seed|replayed [0-9]+ inputs|Done [0-9]+ runs|stat::number_of_executed_units)/ {
      print "    " $0 }' "$log" | sed 's/: skipped: /: /' | uniq
  [ "$status" -eq 0 ] || { echo "$preset: tests failed (build/$configure/ctest-$preset.log)"; exit 1; }
done
echo "all presets passed"
echo "next: scripts/demo.sh converts the example frame; scripts/bench.sh measures speed;" \
  "docs/testing.md says what each preset checks"
