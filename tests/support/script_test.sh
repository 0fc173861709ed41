# Sourced by the shell tests: runs them in a scratch directory that goes away at the end,
# and counts what passed and failed. `check` keeps what its command prints and shows it
# only when the command fails.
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
  if "$@" >"$work/check.log" 2>&1; then pass; else
    fail "$what"
    cat "$work/check.log"
  fi
}
finish() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
