#!/usr/bin/env bash
# The documentation's relative links: every link of README.md and docs/*.md that is not a
# URL names a file or directory of the tree, and a #fragment names a heading of the page it
# points to (as GitHub makes anchors of headings). Checked first on a small page with one
# link of each kind broken, so that the checker itself is seen to find them.
#   links_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"

# anchors FILE: the anchor of each heading of a Markdown file, outside code blocks: lower
# case, punctuation but hyphens and underscores dropped, spaces made hyphens, and a repeated
# heading numbered -1, -2, ...
anchors() {
  awk '
    /^```/ { code = !code; next }
    !code && /^#+ / {
      a = tolower($0)
      sub(/^#+ +/, "", a)
      gsub(/[^a-z0-9 _-]/, "", a)
      gsub(/ /, "-", a)
      if (a in seen) { seen[a]++; a = a "-" seen[a] } else seen[a] = 0
      print a
    }' "$1"
}

# broken_links FILE...: "FILE: TARGET" for each relative link that does not resolve.
broken_links() {
  local file target path fragment
  for file in "$@"; do
    # Links ](target) outside code blocks and code spans.
    awk '/^```/ { code = !code; next } !code { gsub(/`[^`]*`/, ""); print }' "$file" |
      grep -oE '\]\([^) ]+\)' | sed 's/^](//; s/)$//' |
      while read -r target; do
        case $target in http://* | https://* | mailto:*) continue ;; esac
        path=${target%%#*} fragment=
        [ "$path" = "$target" ] || fragment=${target#*#}
        if [ -z "$path" ]; then path=$file; else path=$(dirname "$file")/$path; fi
        if [ ! -e "$path" ]; then
          echo "$file: $target (no such file)"
        elif [ -n "$fragment" ] && ! { [ -f "$path" ] && anchors "$path" | grep -qxF -- "$fragment"; }; then
          echo "$file: $target (no such heading)"
        fi
      done
  done
}

# The checker on a page of its own: a good link of each kind, and each kind broken.
mkdir -p page/docs
cat >page/docs/a.md <<'PAGE'
# A page
## The `--layout gst` option, twice
## The `--layout gst` option, twice
[file](../other.md) [dir](.) [heading](../other.md#its-heading) [here](#a-page)
[second](#the---layout-gst-option-twice-1) [web](https://example.com/x)
[missing](missing.md) [no heading](../other.md#nothing) [not here](#nowhere)
```
[in code](nothing.md)
```
and `[in a span](nothing.md)`
PAGE
printf '# Its heading\n' >page/other.md
broken_links page/docs/a.md >found.txt
cat >expected.txt <<'EXPECTED'
page/docs/a.md: missing.md (no such file)
page/docs/a.md: ../other.md#nothing (no such heading)
page/docs/a.md: #nowhere (no such heading)
EXPECTED
check "the checker finds exactly the broken links" diff expected.txt found.txt

cd "$source_dir" || exit 1
pages=(README.md docs/*.md)
check "there are pages to check" [ -f "${pages[1]}" ]
broken=$(broken_links "${pages[@]}")
check "every relative link resolves" [ -z "$broken" ]
[ -z "$broken" ] || printf '%s\n' "$broken"
cd "$work" || exit 1
finish links
