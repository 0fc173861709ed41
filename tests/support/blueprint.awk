# Reads a Blueprint file (Android.bp) and prints "ok", or the first syntax error as
# FILE:LINE: WHAT with status 1: modules `type { name: value, ... }` and assignments
# `name = value` / `name += value`, where a value is a string, a number, true/false, a
# variable, a list [...] or a map {...}, joined by +, with commas between items (a trailing
# one is allowed), and // or /* */ comments. Soong checks more (property names and types);
# this is what a platform tree would refuse before reading any module.
# With -v properties=1 it prints instead every value that a module sets, a line each as
# MODULE-NAME<TAB>PROPERTY<TAB>VALUE: nested maps as a dotted PROPERTY (arch.arm.srcs),
# one line for each item of a list, strings without their quotes, variables by name.
#   awk [-v properties=1] -f blueprint.awk Android.bp
BEGIN { RS = "\001" }
{ text = text $0 }
END {
  tokenize(text)
  pos = 1
  while (ttype[pos] != "eof") {
    expect("id", "a module type or a variable")
    if (ttype[pos] == "{") {
      module_name = ""
      nset = 0
      in_module = 1
      parse_map("")
      in_module = 0
      for (i = 1; i <= nset; i++) listed = listed module_name "\t" set[i] "\n"
    } else if (ttype[pos] == "=" || ttype[pos] == "+=") {
      pos++
      parse_expr("")
    } else {
      fail("expected { or = after " tval[pos - 1])
    }
  }
  printf "%s", properties ? listed : "ok\n"
}

function fail(what) {
  printf "%s:%d: %s\n", FILENAME, tline[pos], what
  exit 1
}
function add(type, value, line) {
  nt++
  ttype[nt] = type
  tval[nt] = value
  tline[nt] = line
}
function tokenize(s,   n, i, j, c, line, start) {
  n = length(s)
  line = 1
  i = 1
  while (i <= n) {
    c = substr(s, i, 1)
    if (c == "\n") {
      line++
      i++
    } else if (c == " " || c == "\t" || c == "\r") {
      i++
    } else if (substr(s, i, 2) == "//") {
      while (i <= n && substr(s, i, 1) != "\n") i++
    } else if (substr(s, i, 2) == "/*") {
      start = line
      for (j = i + 2; j < n && substr(s, j, 2) != "*/"; j++) if (substr(s, j, 1) == "\n") line++
      if (j >= n) lex_fail("a comment that does not end", start)
      i = j + 2
    } else if (c == "\"") {
      for (j = i + 1; j <= n && substr(s, j, 1) != "\""; j++) {
        if (substr(s, j, 1) == "\\") j++
        if (substr(s, j, 1) == "\n") lex_fail("a string that does not end on its line", line)
      }
      if (j > n) lex_fail("a string that does not end", line)
      add("string", substr(s, i + 1, j - i - 1), line)
      i = j + 1
    } else if (c ~ /[A-Za-z_]/) {
      for (j = i; j <= n && substr(s, j, 1) ~ /[A-Za-z0-9_]/; j++) {}
      add("id", substr(s, i, j - i), line)
      i = j
    } else if (c ~ /[-0-9]/) {
      for (j = i + 1; j <= n && substr(s, j, 1) ~ /[0-9]/; j++) {}
      add("number", substr(s, i, j - i), line)
      i = j
    } else if (substr(s, i, 2) == "+=") {
      add("+=", "+=", line)
      i += 2
    } else if (index("{}[]:,=+", c)) {
      add(c, c, line)
      i++
    } else {
      lex_fail("unexpected character " c, line)
    }
  }
  add("eof", "the end of the file", line)
}
function lex_fail(what, line) {
  printf "%s:%d: %s\n", FILENAME, line, what
  exit 1
}
function expect(type, what) {
  if (ttype[pos] != type) fail("expected " what ", found " tval[pos])
  pos++
}
# PATH is the dotted name of the property being read ("" outside a module's properties).
function parse_map(path,   key) {
  expect("{", "{")
  while (ttype[pos] != "}") {
    expect("id", "a property name")
    key = tval[pos - 1]
    expect(":", "':' after the property " key)
    parse_expr(path == "" ? key : path "." key)
    if (ttype[pos] == ",") pos++
    else if (ttype[pos] != "}") fail("expected ',' or '}', found " tval[pos])
  }
  pos++
}
function parse_expr(path) {
  parse_value(path)
  while (ttype[pos] == "+") {
    pos++
    parse_value(path)
  }
}
function parse_value(path,   type) {
  type = ttype[pos]
  if (type == "string" || type == "number" || type == "id") {
    if (in_module) {
      set[++nset] = path "\t" tval[pos]
      if (path == "name") module_name = tval[pos]
    }
    pos++
  } else if (type == "[") {
    pos++
    while (ttype[pos] != "]") {
      parse_expr(path)
      if (ttype[pos] == ",") pos++
      else if (ttype[pos] != "]") fail("expected ',' or ']', found " tval[pos])
    }
    pos++
  } else if (type == "{") {
    parse_map(path)
  } else {
    fail("expected a value, found " tval[pos])
  }
}
