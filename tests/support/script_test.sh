# Sourced by the shell tests: runs them in a scratch directory that goes away at the end,
# and counts what passed and failed.
#   pass | fail WHY | check DESCRIPTION COMMAND... | finish NAME (the script's status)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}
finish() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
