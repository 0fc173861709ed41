#!/usr/bin/env bash
# Android.bp as a platform tree reads it, without one: valid Blueprint (the syntax check
# itself is tried on broken files first), unique module names, the licence a platform
# tree requires, every module of the library fit for the media software-codec APEX, and
# every source file of the library and of the unit tests named.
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
check "lists a module's properties" bash -c "
  [ \"\$(awk -v properties=1 -f '$here/support/blueprint.awk' good.bp)\" = \"\$(printf '%s\\t%s\\t%s\\n' \\
    d name d  d cflags flags  d cflags -c  d arch.arm.enabled true)\" ]"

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

# The libraries and every static library they are made of can go into the media software-codec
# APEX, so that a codec there may depend on it: each is available to it, runs on its oldest
# release (API 29) and is built with the integer-overflow sanitizer.
properties=$(awk -v properties=1 -f "$here/support/blueprint.awk" "$bp")
# set_by MODULE PROPERTY-REGEX: what the module itself sets.
set_by() {
  awk -F'\t' -v module="$1" -v property="^($2)\$" \
    '$1 == module && $2 ~ property { print $3 }' <<<"$properties"
}
# values MODULE PROPERTY-REGEX: what the module sets, its defaults included.
values() {
  local defaults
  set_by "$1" "$2"
  for defaults in $(set_by "$1" defaults); do values "$defaults" "$2"; done
}
# library_modules MODULE: the module and the static libraries it takes in, on any
# architecture, and theirs.
library_modules() {
  local library
  echo "$1"
  for library in $(values "$1" '(arch\.[a-z0-9_]+\.)?(whole_)?static_libs'); do
    library_modules "$library"
  done
}
# has MODULE PROPERTY VALUE: the module sets the property to, or lists in it, VALUE.
has() { values "$1" "$2" | grep -qxF -- "$3"; }
# runs_on MODULE API: the module's min_sdk_version is a release no newer than API.
runs_on() {
  local version
  version=$(values "$1" min_sdk_version)
  [[ $version =~ ^[0-9]+$ ]] && [ "$version" -le "$2" ] || { echo "min_sdk_version: '$version'"; false; }
}
for library in libquendralxxx libquendral; do
  check "$library is made of the core and the three x86-64 kernel libraries" \
    test "$(library_modules $library | sort -u | wc -l)" -eq 5
done
for module in $(library_modules libquendralxxx | sort -u) libquendral; do
  for apex in //apex_available:platform com.android.media.swcodec; do
    check "$module is available to $apex" has "$module" apex_available "$apex"
  done
  check "$module runs on API 29" runs_on "$module" 29
  check "$module is built with the integer-overflow sanitizer" \
    has "$module" 'sanitize\.integer_overflow' true
done

# Every file the library is built from, and every file of the unit tests with the
# callee-saved register checks of each architecture.
cd "$source_dir" || exit 1
for file in $(find src -name '*.cc' -o -name '*.c' -o -name '*.S' | sort) "$@" \
  tests/support/*/checked_call.S; do
  check "Android.bp builds $file" grep -qF "\"$file\"" "$bp"
done

finish android_bp
