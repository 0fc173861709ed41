#!/usr/bin/env bash
# Android.bp as a platform tree reads it, without one: valid Blueprint (the syntax check
# itself is tried on broken files first), unique module names, the licence a platform
# tree requires, and every source file of the library and of the unit tests named.
#   android_bp_test.sh SOURCE_DIR TEST_SOURCE...   (test sources relative to SOURCE_DIR)
set -uo pipefail
source_dir=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/support/script_test.sh"
bp=$source_dir/Android.bp
syntax() { awk -f "$here/support/blueprint.awk" "$1"; }

# What the check must refuse, one file each: a fault and the start of the message.
refuses() {
  local out
  out=$(syntax broken.bp) && { echo "accepted"; return 1; }
  grep -qF "$1" <<<"$out" || { echo "$out"; false; }
}
while IFS='|' read -r fault message; do
  printf '%b\n' "$fault" >broken.bp
  check "refuses $(tr '\n' ' ' <broken.bp)" refuses "$message"
done <<'CASES'
cc_library {\n    name: "a"\n    srcs: ["a.cc"],\n}|broken.bp:3: expected ',' or '}'
cc_library {\n    srcs: ["a.cc" "b.cc"],\n}|broken.bp:2: expected ',' or ']'
cc_library {\n    name: "a",\n|expected a property name, found the end of the file
cc_library {\n    name: "a,\n}|broken.bp:2: a string that does not end
cc_library {\n    name = "a",\n}|broken.bp:2: expected ':'
cc_library {\n    srcs: [,],\n}|broken.bp:2: expected a value
cc_library {\n}\n}|broken.bp:3: expected a module type
/* a comment\ncc_library {}|broken.bp:1: a comment that does not end
CASES
printf '%s\n' 'flags = ["-a"]' 'flags += ["-b"]' '/* two' 'lines */' \
  'cc_defaults { name: "d", cflags: flags + ["-c"], arch: { arm: { enabled: true, }, }, }' \
  >good.bp
check "accepts variables, +, nested maps and trailing commas" syntax good.bp

check "Android.bp is valid Blueprint" syntax "$bp"
check "module names are unique" \
  bash -c "! grep -oE '^    name: \"[^\"]+\"' '$bp' | sort | uniq -d | grep ."

check "the licence file is the Apache License 2.0" \
  grep -q 'Apache License' "$source_dir/LICENSE"
check "every module is under the package's licence" \
  grep -Eq '^    default_applicable_licenses: \["libquendralxxx_license"\]' "$bp"
check "the licence module names the licence and its file" bash -c \
  "grep -A4 '^license {' '$bp' | grep -q 'name: \"libquendralxxx_license\"' &&
   grep -A4 '^license {' '$bp' | grep -q 'SPDX-license-identifier-Apache-2.0' &&
   grep -A4 '^license {' '$bp' | grep -q 'license_text: \[\"LICENSE\"\]'"

# Every file the library is built from, and every file of the unit tests with the
# callee-saved register checks of each architecture.
cd "$source_dir" || exit 1
for file in $(find src -name '*.cc' -o -name '*.c' -o -name '*.S' | sort) "$@" \
  tests/support/*/checked_call.S; do
  check "Android.bp builds $file" grep -qF "\"$file\"" "$bp"
done

finish android_bp
