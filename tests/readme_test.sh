#!/usr/bin/env bash
# The README as a newcomer follows it, top to bottom, in this checkout: the commands of
# every shell block in order, each after the ones before it (scripts/test.sh, which CI runs
# just before this, left out). Two things differ from a newcomer's machine, so that the run
# touches nothing outside a scratch directory: HOME is a scratch directory, and `sudo cmake
# --install` runs without sudo into a scratch DESTDIR. Then no command may have left a
# file in the repository (build trees aside, which git ignores).
#   tests/readme_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendral-readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
files_here() { git status --porcelain --ignored --untracked-files=all | grep -v '^!! build/' || true; }
before=$(files_here)

commands=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' README.md |
  grep -v '^scripts/test\.sh' | sed 's/^sudo //')
[ -n "$commands" ] || { echo "no shell blocks in README.md" >&2; exit 1; }
mkdir "$scratch/home" "$scratch/stage"
echo "running the README's commands:"
printf '  %s\n' "$commands"
HOME=$scratch/home DESTDIR=$scratch/stage bash -euo pipefail -c "$commands"

after=$(files_here)
if [ "$before" != "$after" ]; then
  echo "the README's commands left files in the repository:" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
  exit 1
fi
echo "the README's commands ran in order and left nothing in the repository"
