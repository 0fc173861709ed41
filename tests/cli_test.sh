#!/usr/bin/env bash
# The quendral program end to end on small files: exact output of a hand-made frame,
# threads and pipes giving the same bytes, strides, the pack round trip, previews, the
# progress line and its summary, outputs through symbolic links, every refusal with its
# exit status, its message (and usage line) and nothing left behind, the help, signals,
# memory and threads that the system refuses, every output format through pipes, and
# ffmpeg reading the planar output as it stands.
#   cli_test.sh PATH_TO_QUENDRAL
set -uo pipefail
quendral=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"
same() {  # same NAME FILE1 FILE2
  if cmp -s "$2" "$3"; then pass; else fail "$1: $2 and $3 differ"; fi
}
# packed_frame_bytes W H CHROMA_ROWS: a tight packed frame.
packed_frame_bytes() {
  echo $(($2 * (($1 * 10 + 7) / 8) + $3 * ((($1 + 1) / 2 * 20 + 7) / 8)))
}
# No temporary output may survive a run, failed or not.
no_leftovers() {
  local left
  left=$(find . -name '.*.quendral-*')
  if [ -z "$left" ]; then pass; else fail "$1: temporary left behind: $left"; fi
}
# Each refusal's command and status, "convert 3" ("program 2" for no command), which the
# help must list.
returned=()
# refused NAME STATUS MESSAGE_REGEX OUTPUT -- COMMAND...: the command exits with STATUS,
# says MESSAGE on stderr and leaves no OUTPUT (give "" when there is no file to look for).
refused() {
  local name=$1 status=$2 message=$3 output=$4
  shift 5
  "$@" >stdout.txt 2>stderr.txt
  local got=$? command
  command=$(grep -oE "quendral'? (convert|pack|preview|demo|help)\b" <<<"$*" | head -n 1)
  command=${command##* }
  returned+=("${command:-program} $got")
  if [ "$got" -eq "$status" ]; then pass; else fail "$name: exit status $got, expected $status"; fi
  if grep -Eq -- "$message" stderr.txt; then pass; else
    fail "$name: stderr '$(cat stderr.txt)' does not match '$message'"
  fi
  if [ -z "$output" ] || [ ! -e "$output" ]; then pass; else fail "$name: $output left behind"; fi
  no_leftovers "$name"
}
# usage_refused NAME MESSAGE_REGEX -- COMMAND...: a bad command line, status 2, its message
# followed by the usage line of the command.
usage_refused() {
  local name=$1 message=$2
  shift 3
  refused "$name" 2 "$message" "" -- "$@"
  if grep -Eq '^usage: quendral .*(INPUT|\.\.\.)' stderr.txt; then pass; else
    fail "$name: no usage line in '$(cat stderr.txt)'"
  fi
}

# --- A hand-made 4x2 frame: three rows of four samples, five bytes each, and a second
# frame of all ones. Row 0 is 0 1023 512 1, row 1 is 64 940 4 3 and the chroma row
# 512 512 1020 7.
printf '\x00\xfc\x0f\x60\x00' >hand.packed10
printf '\x40\xb0\x4e\xc0\x00' >>hand.packed10
printf '\x00\x02\xc8\xff\x01' >>hand.packed10
head -c 15 /dev/zero | tr '\0' '\377' >>hand.packed10
{
  printf '\x00\x00\xc0\xff\x00\x80\x40\x00'
  printf '\x00\x10\x00\xeb\x00\x01\xc0\x00'
  printf '\x00\x80\x00\x80\x00\xff\xc0\x01'
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '\xc0\xff'; done
} >hand.expected.p010
{
  printf '\x00\xff\x80\x00'
  printf '\x10\xeb\x01\x00'
  printf '\x80\x80\xff\x01'
  head -c 12 /dev/zero | tr '\0' '\377'
} >hand.expected.nv12
for threads in 1 2 4; do
  "$quendral" convert --size 4x2 --to p010 --threads "$threads" hand.packed10 hand.p010 &&
    "$quendral" convert --size 4x2 --to nv12 --threads "$threads" hand.packed10 hand.nv12 ||
    fail "hand frame, $threads threads: exit status $?"
  same "hand frame to P010, $threads threads" hand.p010 hand.expected.p010
  same "hand frame to NV12, $threads threads" hand.nv12 hand.expected.nv12
done
"$quendral" pack --size 4x2 hand.expected.p010 hand.back.packed10 || fail "pack: exit status $?"
same "pack of the hand frame" hand.back.packed10 hand.packed10

# --- Seven random 100x30 frames: 45 rows, so halves and quarters are uneven.
head -c $((7 * 45 * 125)) /dev/urandom >seven.packed10
for to in p010 nv12; do
  for threads in 1 2 4; do
    "$quendral" convert -s 100x30 --to "$to" --threads "$threads" seven.packed10 "seven.$threads.$to" ||
      fail "seven frames to $to, $threads threads: exit status $?"
  done
  same "$to with 2 threads" seven.1.$to seven.2.$to
  same "$to with 4 threads" seven.1.$to seven.4.$to
  # Standard input and output, through pipes on both sides.
  cat seven.packed10 | "$quendral" convert -s 100x30 --to "$to" --threads 4 - - | cat >"piped.$to"
  same "$to through pipes" seven.1.$to "piped.$to"
done
[ "$(stat -c %s seven.1.p010)" -eq $((7 * 45 * 200)) ] && pass || fail "P010 length"
"$quendral" pack -s 100x30 seven.1.p010 seven.back.packed10 || fail "pack: exit status $?"
same "pack(convert) of seven frames" seven.back.packed10 seven.packed10
"$quendral" pack -s 100x30 - - <seven.1.p010 >seven.piped.packed10
same "pack through pipes" seven.piped.packed10 seven.packed10

# --- Strides: 8x4 frames (six rows of 10 packed bytes) with three bytes of junk after each
# row in, and 16 P010 bytes plus a 4-byte gap per row out; the gaps come out as zeros.
head -c 120 /dev/urandom >tight.packed10
"$quendral" convert -s 8x4 --to p010 tight.packed10 tight.p010
for row in $(seq 0 11); do
  dd if=tight.packed10 bs=10 skip="$row" count=1 status=none
  printf 'JJJ'
done >gappy.packed10
for row in $(seq 0 11); do
  dd if=tight.p010 bs=16 skip="$row" count=1 status=none
  head -c 4 /dev/zero
done >gappy.expected.p010
"$quendral" convert -s 8x4 --to p010 --src-stride 13 --dst-stride 20 --threads 2 gappy.packed10 gappy.p010 ||
  fail "strides: exit status $?"
same "strides" gappy.p010 gappy.expected.p010

# --- --frames takes the first frames, even of a file with a partial frame at its end.
cat seven.packed10 >partial.packed10
printf 'seven b' >>partial.packed10
"$quendral" convert -s 100x30 --to p010 --frames 2 partial.packed10 two.p010 ||
  fail "--frames 2: exit status $?"
head -c $((2 * 45 * 200)) seven.1.p010 >two.expected.p010
same "--frames 2" two.p010 two.expected.p010

# --- Previews: a PNG, the same picture from the packed frame and from its P010, from a
# file and from a pipe.
"$quendral" preview -s 100x30 --frame 3 seven.packed10 three.png || fail "preview: exit status $?"
[ "$(head -c 8 three.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] && pass ||
  fail "preview is not a PNG"
"$quendral" preview -s 100x30 --format p010 --frame 3 seven.1.p010 three.from.p010.png
same "preview from packed10 and from P010" three.png three.from.p010.png
"$quendral" preview -s 100x30 --frame 3 - - <seven.packed10 | cat >three.piped.png
same "preview through pipes" three.png three.piped.png
"$quendral" preview -s 100x30 --format nv12 seven.1.nv12 nv12.png || fail "NV12 preview: exit $?"

# --- The progress line: on a terminal only, and not with --quiet. A finished run's line
# becomes its summary; a time left beyond reason reads as such.
"$quendral" convert -s 100x30 --to p010 seven.packed10 quiet.p010 2>progress.txt
[ ! -s progress.txt ] && pass || fail "progress line written when stderr is not a terminal"
if script -qec true /dev/null >/dev/null 2>&1; then
  script -qec "'$quendral' convert -s 100x30 --to p010 seven.packed10 tty.p010" /dev/null \
    >terminal.txt
  grep -q '[1-7]/7 frames, [0-9.]* MB/s, [0-9]*:[0-9][0-9] left' terminal.txt && pass ||
    fail "no progress line on a terminal: $(cat -v terminal.txt)"
  tr '\r' '\n' <terminal.txt | grep -a 'quendral:' | tail -1 >summary.txt
  grep -Eq '^quendral: 7 frames in [0-9]+\.[0-9]{2} s, [0-9.]+ MB/s' summary.txt && pass ||
    fail "no summary at the end: $(cat -v terminal.txt)"
  script -qec "cat seven.packed10 | '$quendral' convert -s 100x30 --to p010 \
    --frames 4000000000000000000 - tty.p010" /dev/null >terminal.txt
  grep -q '/4000000000000000000 frames, [0-9.]* MB/s, over 99 hours left' terminal.txt &&
    ! grep -q -- ' -[0-9]' terminal.txt && pass || fail "time left of a huge --frames: $(cat -v terminal.txt)"
  script -qec "'$quendral' convert -q -s 100x30 --to p010 seven.packed10 tty.p010" /dev/null \
    >terminal.txt
  grep -q 'frames' terminal.txt && fail "progress line despite --quiet" || pass
else
  echo "skipped: no pseudo-terminal for the progress line"
fi

# --- pack takes the strides and --frames as convert does; preview takes --src-stride and -q.
for row in $(seq 0 11); do
  dd if=tight.packed10 bs=10 skip="$row" count=1 status=none
  head -c 3 /dev/zero
done >gappy.zeros.packed10
"$quendral" pack -s 8x4 --src-stride 20 --dst-stride 13 gappy.expected.p010 gappy.back.packed10 ||
  fail "pack with strides: exit status $?"
same "pack with strides" gappy.back.packed10 gappy.zeros.packed10
cat seven.1.p010 >partial.p010
printf 'seven b' >>partial.p010
"$quendral" pack -s 100x30 --frames 2 partial.p010 two.packed10 || fail "pack --frames 2: exit $?"
head -c $((2 * 5625)) seven.packed10 >two.expected.packed10
same "pack --frames 2" two.packed10 two.expected.packed10
"$quendral" preview -s 8x4 tight.packed10 tight.png
"$quendral" preview -q -s 8x4 --src-stride 13 --frame 1 gappy.packed10 gappy.png ||
  fail "preview with --src-stride and -q: exit status $?"
"$quendral" preview -s 8x4 --frame 1 tight.packed10 tight1.png
same "preview with --src-stride" gappy.png tight1.png

# --- A symbolic link as OUTPUT is written through, dangling or not, also from another
# directory: the file it points to gets the output, the link stays a link.
echo old >existing-target.p010
ln -s existing-target.p010 existing-link.p010
ln -s dangling-target.p010 dangling-link.p010
mkdir -p links
ln -s ../relative-target.p010 links/relative-link.p010
for link in existing dangling links/relative; do
  "$quendral" convert -s 100x30 --to p010 seven.packed10 "$link-link.p010" ||
    fail "output through the $link link: exit status $?"
  [ -L "$link-link.p010" ] && pass || fail "the $link link was replaced"
done
same "through a link to a file" existing-target.p010 seven.1.p010
same "through a dangling link" dangling-target.p010 seven.1.p010
same "through a relative link in another directory" relative-target.p010 seven.1.p010

# --- Refusals. Every one exits with its status, says what is wrong and leaves nothing.
refused "not a whole number of frames" 3 \
  'partial.packed10 is not a whole number of frames .* 7 whole frames and 7 bytes left over' \
  out.p010 -- "$quendral" convert -s 100x30 --to p010 partial.packed10 out.p010
refused "a size that does not fit the file" 3 '7 whole frames and 2625 bytes left over' \
  out.p010 -- "$quendral" convert -s 100x28 --to p010 seven.packed10 out.p010
refused "fewer frames than --frames" 3 'holds 7 whole frames .*fewer than --frames 8' \
  out.p010 -- "$quendral" convert -s 100x30 --to p010 --frames 8 seven.packed10 out.p010
refused "a stride shorter than a row" 3 '--src-stride 124 is shorter than a nv12-10le40 row' \
  out.p010 -- "$quendral" convert -s 100x30 --to p010 --src-stride 124 seven.packed10 out.p010
refused "an empty input" 3 'empty.packed10 is empty' out.p010 -- \
  bash -c ": >empty.packed10; exec '$quendral' convert -s 100x30 --to p010 empty.packed10 out.p010"
refused "a pipe that ends inside a frame" 3 \
  'standard input is not a whole number of frames .* 1 whole frame and 100 bytes left over' \
  out.p010 -- bash -c "head -c $((5625 + 100)) seven.packed10 |
    exec '$quendral' convert -s 100x30 --to p010 - out.p010"
refused "pack of a file that is not whole frames" 3 \
  'partial.p010 is not a whole number of frames .*, pass --frames 7 to take its whole frames' \
  out.packed10 -- "$quendral" pack -s 100x30 partial.p010 out.packed10
refused "preview of a file that is not whole frames" 3 \
  'partial.packed10 is not a whole number of frames .* 7 whole frames and 7 bytes left over; check --size and the strides$' \
  out.png -- "$quendral" preview -s 100x30 partial.packed10 out.png
# GStreamer's 1366x768 rows are 1710 bytes, not 1708, and its 853x481 frames have a padding
# row: files of its whole frames are not cut files of the library's layout, and the hint
# says so instead of suggesting --frames, which would convert sheared pictures.
head -c $((2 * 1710 * 1152)) /dev/zero >gst.1366x768.packed10
head -c $((2 * 1708 * 723)) /dev/zero >gst.853x481.p010
while read -r size file stride output command; do
  refused "$command of GStreamer's frames" 3 \
    "$file is not a whole number of frames .*; it holds 2 whole frames of $size [a-z0-9-]+ as GStreamer lays it out, $stride-byte rows \\([0-9]+ bytes each\\): pass --src-layout gst$" \
    "$output" -- "$quendral" $command -s "$size" "$file" "$output"
done <<'CASES'
1366x768 gst.1366x768.packed10 1710 out.p010 convert --to p010
853x481 gst.853x481.p010 1708 out.packed10 pack
1366x768 gst.1366x768.packed10 1710 out.png preview
CASES
check "convert --layout gst of GStreamer's frames" \
  "$quendral" convert --layout gst -s 1366x768 --to p010 gst.1366x768.packed10 gst.p010
head -c $((2 * 1067 * 721)) /dev/zero >library.853x481
refused "GStreamer's layout for frames of the library's" 3 \
  "it holds 2 whole frames of 853x481 nv12-10le40, 1067-byte rows \\(769307 bytes each\\): pass --src-layout library$" \
  out.p010 -- "$quendral" convert --layout gst -s 853x481 --to p010 library.853x481 out.p010
rm -f gst.1366x768.packed10 gst.853x481.p010 library.853x481 gst.p010
refused "a closed standard output" 5 'standard output is closed: give an OUTPUT file' "" -- \
  bash -c "exec '$quendral' convert -s 100x30 --to p010 seven.packed10 - >&-"
refused "a closed standard input" 4 'standard input is closed: give an INPUT file' out.p010 -- \
  bash -c "exec '$quendral' convert -s 100x30 --to p010 - out.p010 <&-"

# --- Bad command lines: what is wrong, then the usage line; nothing runs, so an empty or
# missing file name is found before the input is opened.
usage_refused "a malformed size" '^quendral: --size: expected WIDTHxHEIGHT .*, not 100by30$' -- \
  "$quendral" convert -s 100by30 --to p010 seven.packed10 out.p010
usage_refused "three threads" '^quendral: --threads: 3 not in \{1,2,4\}$' -- \
  "$quendral" convert -s 100x30 --to p010 --threads 3 seven.packed10 out.p010
for option in "convert --frames 0" "convert --src-stride 0" "convert --dst-stride -4" \
  "pack --frames -1" "pack --src-stride 0" "pack --dst-stride x" "preview --src-stride 0"; do
  set -- $option
  usage_refused "$option" "^quendral: $2: expected a whole number of 1 or more, not $3\$" -- \
    "$quendral" "$1" -s 100x30 $([ "$1" = convert ] && echo --to p010) "$2" "$3" \
    seven.packed10 out.p010
done
usage_refused "an empty OUTPUT" '^quendral: OUTPUT: an empty name; give a file, or - for standard output$' -- \
  "$quendral" convert -s 100x30 --to p010 missing.packed10 ''
usage_refused "an empty INPUT" '^quendral: INPUT: an empty name' -- \
  "$quendral" pack -s 100x30 '' out.packed10
usage_refused "an unknown command" "^quendral: unknown command 'bogus'; the commands are convert, pack, preview, demo and help$" -- \
  "$quendral" bogus -s 100x30 seven.packed10 out.p010
usage_refused "help for an unknown command" "unknown command 'bogus'" -- "$quendral" help bogus
usage_refused "no command" '^quendral: no command given$' -- "$quendral"
usage_refused "a missing option" '^quendral: --to is required$' -- \
  "$quendral" convert -s 100x30 seven.packed10 out.p010
# preview writes PNG data: a name that says otherwise is refused, in any case of .png taken.
usage_refused "a preview named .jpg" '^quendral: OUTPUT: preview writes PNG: give a name ending in \.png, or - for standard output, not out\.jpg$' -- \
  "$quendral" preview -s 100x30 seven.packed10 out.jpg
usage_refused "a preview with no extension" 'preview writes PNG' -- \
  "$quendral" preview -s 100x30 seven.packed10 png
check "a preview named .PNG" "$quendral" preview -s 100x30 seven.packed10 upper.PNG
refused "two directories for the demo" 2 '^quendral: The following argument was not expected: b$' \
  "" -- "$quendral" demo a b
refused "a demo directory where a file is" 5 'cannot make the directory hand.packed10: a file is in the way' \
  "" -- "$quendral" demo hand.packed10

# --- Formats, layouts and names that do not go together, unknown options and binary output
# to a terminal: status 2, a message that says what to give instead, and no output file.
cp seven.packed10 mislabeled.p010
cp seven.packed10 seven.yuv
cp seven.packed10 seven.PACKED10
while IFS='|' read -r name message output command; do
  refused "$name" 2 "$message" "$output" -- bash -c "exec '$quendral' $command"
done <<'CASES'
a .p010 read as packed|^quendral: mislabeled\.p010 is named as p010, but convert reads nv12-10le40 unless told otherwise: give --from |out.i010|convert -s 100x30 --to i010 mislabeled.p010 out.i010
a .p010 previewed as packed|mislabeled\.p010 is named as p010, but preview reads nv12-10le40 .*--from|out.png|preview -s 100x30 mislabeled.p010 out.png
a .i010 previewed as packed|x\.i010 is named as i010.*--from|out.png|preview -s 100x30 x.i010 out.png
packed frames packed again|seven\.packed10 is named as packed10, but pack reads p010 .*--from|out.packed10|pack -s 100x30 seven.packed10 out.packed10
a .nv16_10le40 read as 4:2:0|x\.nv16_10le40 is named as nv16_10le40, but convert reads nv12-10le40|out.p010|convert -s 100x30 --to p010 x.nv16_10le40 out.p010
a pair the library does not convert|^quendral: the library does not convert p010 into i010: nv12-10le40 goes into p010, i010, nv12 or i420|out.i010|convert -s 100x30 --from p010 --to i010 seven.1.p010 out.i010
4:2:0 into 4:2:2|does not convert nv12-10le40 into p210|out.p210|convert -s 100x30 --to p210 seven.packed10 out.p210
the library layout of a planar format|^quendral: --dst-layout library is a layout of nv12-10le40, p010 and nv12 only, not of i010: give tight or gst$|out.i010|convert -s 100x30 --to i010 --dst-layout library seven.packed10 out.i010
the library layout of an odd size against gst|^quendral: the library layout of an odd size \(99x29\) .*give --src-layout and --dst-layout the same layout|out.p010|convert -s 99x29 --src-layout gst --to p010 seven.packed10 out.p010
pack's odd library layout against tight|the library layout of an odd size|out.packed10|pack -s 99x29 --src-layout tight seven.1.p010 out.packed10
pack's odd tight i010 into the library layout|^quendral: the library layout of an odd size \(99x29\) .*give --src-layout and --dst-layout the same layout|out.packed10|pack -s 99x29 --from i010 x.i010 out.packed10
4:2:0 packed as 4:2:2|^quendral: the library does not convert p010 into nv16-10le40: nv12-10le40 goes into p010, i010, nv12 or i420 and back, nv16-10le40 into p210, i210, nv16 or i422 and back$|out.packed10|pack -s 100x30 --to nv16-10le40 seven.1.p010 out.packed10
packed frames as pack's input|^quendral: the library does not convert nv12-10le40 into nv12-10le40|out.packed10|pack -s 100x30 --from nv12-10le40 seven.packed10 out.packed10
a .i010 packed as p010|^quendral: x\.i010 is named as i010, but pack reads p010 unless told otherwise: give --from |out.packed10|pack -s 100x30 x.i010 out.packed10
the library layout of i010 for pack|^quendral: --src-layout library is a layout of nv12-10le40, p010 and nv12 only, not of i010: give tight or gst$|out.packed10|pack -s 100x30 --from i010 --src-layout library x.i010 out.packed10
convert into a packed format|^quendral: convert reads packed frames; p010 frames are packed by pack: quendral pack --from p010 --size 100x30 INPUT OUTPUT$|out.packed10|convert -s 100x30 --from p010 --to nv12-10le40 seven.1.p010 out.packed10
CASES
while IFS='|' read -r name message command; do
  usage_refused "$name" "$message" -- bash -c "exec '$quendral' $command"
done <<'CASES'
--thread|^quendral: unknown option --thread \(did you mean --threads\?\)$|convert -s 100x30 --to p010 seven.packed10 out.nv12 --thread 4
--src-layuot|^quendral: unknown option --src-layuot \(did you mean --src-layout\?\)$|convert --src-layuot gst -s 100x30 --to p010 seven.packed10 out.p010
--fram|^quendral: unknown option --fram \(did you mean --frame\?\)$|preview -s 100x30 --fram 2 seven.packed10 out.png
an unknown format|^quendral: --to: unknown format p012; the formats are nv12-10le40, nv16-10le40, p010,|convert -s 100x30 --to p012 seven.packed10 out.p010
CASES
# Names that say nothing, and --from over any name.
for input in seven.yuv seven.PACKED10; do
  check "$input read as packed" "$quendral" convert -s 100x30 --to p010 "$input" named.p010
  same "$input read as packed" named.p010 seven.1.p010
done
check "--from over the name" "$quendral" convert -s 100x30 --from nv12-10le40 --to p010 \
  mislabeled.p010 named.p010
same "--from over the name" named.p010 seven.1.p010
if script -qec true /dev/null >/dev/null 2>&1; then
  script -qec "'$quendral' convert -s 100x30 --to p010 seven.packed10 -; echo status \$?" \
    /dev/null >terminal.txt
  grep -q 'standard output is a terminal' terminal.txt && grep -q 'status 2' terminal.txt &&
    pass || fail "binary output to a terminal: $(head -c 300 terminal.txt | cat -v)"
  script -qec "'$quendral' preview -s 100x30 seven.packed10 -; echo status \$?" /dev/null \
    >terminal.txt
  grep -q 'standard output is a terminal' terminal.txt && grep -q 'status 2' terminal.txt &&
    pass || fail "a PNG to a terminal: $(head -c 300 terminal.txt | cat -v)"
else
  echo "skipped: no pseudo-terminal for binary output to a terminal"
fi

# --- Every output format through pipes, 4:2:0 and 4:2:2, and --layout as both layouts:
# the same bytes as from a file, on one thread and four.
head -c $((7 * 60 * 125)) /dev/urandom >seven.nv16_10le40
while read -r from input outputs; do
  for to in $outputs; do
    "$quendral" convert -s 100x30 --from "$from" --to "$to" "$input" "file.$to" ||
      fail "$from to $to: exit status $?"
    cat "$input" | "$quendral" convert -s 100x30 --from "$from" --to "$to" --threads 4 - - |
      cat >"piped.$to"
    same "$from to $to through pipes, four threads" "file.$to" "piped.$to"
    "$quendral" convert -s 100x30 --layout gst --from "$from" --to "$to" "$input" "gst.$to"
    "$quendral" convert -s 100x30 --src-layout gst --dst-layout gst --from "$from" --to "$to" \
      "$input" "gst2.$to"
    same "$from to $to: --layout gst is both sides'" "gst.$to" "gst2.$to"
  done
done <<'CASES'
nv12-10le40 seven.packed10 p010 i010 nv12 i420
nv16-10le40 seven.nv16_10le40 p210 i210 nv16 i422
CASES
check "nv16-10le40 in 4:2:2" [ "$(stat -c %s file.i210)" -eq $((7 * 100 * 30 * 4)) ]
"$quendral" preview -s 100x30 --from nv16-10le40 --frame 2 seven.nv16_10le40 nv16.png &&
  "$quendral" preview -s 100x30 --from p210 --frame 2 file.p210 p210.png &&
  "$quendral" preview -s 100x30 --from i210 --frame 2 file.i210 i210.png ||
  fail "4:2:2 previews: exit status $?"
same "preview of nv16-10le40 and of its P210" nv16.png p210.png
same "preview of P210 and of I210" p210.png i210.png
"$quendral" preview -s 100x30 --from i010 --frame 2 file.i010 i010.png
"$quendral" preview -s 100x30 --frame 2 seven.packed10 packed.png
same "preview of nv12-10le40 and of its I010" packed.png i010.png
rm -f file.* piped.* gst.* gst2.* ./*.png named.p010

# --- pack from every source format, 4:2:0 and 4:2:2: through pipes the same bytes as from
# a file, --layout gst both sides' layout and read back by convert. 100 samples a row leave
# no spare bits, so packed -> 16-bit -> packed gives back the packed file byte for byte;
# 8-bit -> packed -> 8-bit gives back every byte.
while read -r packed input sources; do
  for from in $sources; do
    "$quendral" convert -s 100x30 --from "$packed" --to "$from" "$input" "src.$from" &&
      "$quendral" pack -s 100x30 --from "$from" "src.$from" "back.$from" ||
      fail "pack from $from: exit status $?"
    cat "src.$from" | "$quendral" pack -s 100x30 --from "$from" - - | cat >"piped.$from"
    same "pack from $from through pipes" "back.$from" "piped.$from"
    case $from in
      p?10 | i?10) same "$packed -> $from -> pack" "back.$from" "$input" ;;
      *)
        "$quendral" convert -s 100x30 --from "$packed" --to "$from" "back.$from" "again.$from"
        same "$from -> pack -> $from" "again.$from" "src.$from"
        ;;
    esac
    "$quendral" convert -s 100x30 --from "$packed" --to "$from" --dst-layout gst "$input" \
      "src.gst.$from"
    "$quendral" pack -s 100x30 --from "$from" --layout gst "src.gst.$from" "gst.$from" &&
      "$quendral" pack -s 100x30 --from "$from" --src-layout gst --dst-layout gst \
        "src.gst.$from" "gst2.$from" || fail "pack --layout gst from $from: exit status $?"
    same "pack from $from: --layout gst is both sides'" "gst.$from" "gst2.$from"
    "$quendral" convert -s 100x30 --from "$packed" --to "$from" --src-layout gst "gst.$from" \
      "gst.back.$from"
    same "pack from $from into GStreamer's layout, read back" "gst.back.$from" "src.$from"
  done
done <<'CASES'
nv12-10le40 seven.packed10 p010 i010 nv12 i420
nv16-10le40 seven.nv16_10le40 p210 i210 nv16 i422
CASES
check "pack of 4:2:2 writes nv16-10le40" [ "$(stat -c %s back.i210)" -eq $((7 * 60 * 125)) ]
rm -f src.* back.* piped.* again.* gst.* gst2.*

# Odd sizes, in the tight layout and the library's (the drop-in's frame of H + H/2 rows):
# packed -> 16-bit -> packed -> 16-bit gives back every sample, and random 8-bit frames
# packed and unpacked give back every byte.
while read -r size layout packed sources; do
  w=${size%x*} h=${size#*x}
  case $layout:$packed in
    library:*) bytes=$(((h + h / 2) * ((w * 10 + 7) / 8))) eight=$(((h + h / 2) * w)) ;;
    *:nv12-10le40) bytes=$(packed_frame_bytes "$w" "$h" $(((h + 1) / 2)))
      eight=$((w * h + (w + 1) / 2 * 2 * ((h + 1) / 2))) ;;
    *) bytes=$(packed_frame_bytes "$w" "$h" "$h") eight=$((w * h + (w + 1) / 2 * 2 * h)) ;;
  esac
  head -c $((3 * bytes)) /dev/urandom >odd.raw
  for from in $sources; do
    name="$size $layout $from"
    case $from in
      p?10 | i?10)
        "$quendral" convert -s "$size" --layout "$layout" --from "$packed" --to "$from" odd.raw \
          "odd.$from" || fail "$name: exit status $?"
        ;;
      *) head -c $((3 * eight)) /dev/urandom >"odd.$from" ;;
    esac
    "$quendral" pack -s "$size" --layout "$layout" --from "$from" "odd.$from" odd.packed &&
      "$quendral" convert -s "$size" --layout "$layout" --from "$packed" --to "$from" \
        odd.packed "odd.back.$from" || fail "$name round trip: exit status $?"
    same "$name -> pack -> $from" "odd.back.$from" "odd.$from"
    "$quendral" pack -s "$size" --layout "$layout" --from "$from" - - <"odd.$from" |
      cat >odd.piped
    same "$name: pack through pipes" odd.piped odd.packed
  done
done <<'CASES'
99x29 tight nv12-10le40 p010 i010 nv12 i420
99x29 library nv12-10le40 p010 nv12
37x11 tight nv16-10le40 p210 i210 nv16 i422
CASES
rm -f odd.*

# --- A file of whole frames in the library's layout that is also whole frames of
# GStreamer's (its dump of one 64x1 frame is three 80-byte rows, three library frames of
# one row) is taken as asked, with a note that names --layout gst; nothing is noted where
# only one layout fits.
head -c 240 /dev/urandom >both.64x1
"$quendral" convert -s 64x1 --to nv12 both.64x1 both.nv12 2>note.txt
check "a file that fits both layouts: exit status $?" [ $? -eq 0 ]
check "its note" grep -Eq '^quendral: note: both\.64x1 is taken as 3 whole frames of 64x1 nv12-10le40, 80-byte rows \(80 bytes each\); it is also 1 whole frame of 64x1 nv12-10le40 as GStreamer lays it out, 80-byte rows \(240 bytes each\): if it is a GStreamer dump, pass --src-layout gst$' \
  note.txt
check "its frames taken as asked" [ "$(stat -c %s both.nv12)" -eq 192 ]
"$quendral" preview -s 64x1 --frame 2 both.64x1 both.png 2>note.txt
check "preview: the note" grep -q '^quendral: note: both\.64x1 is taken as 3 whole frames.*pass --src-layout gst$' note.txt
head -c 384 /dev/zero >both.p010
"$quendral" pack -s 64x1 both.p010 both.packed10 2>note.txt
check "pack: the note" grep -q '^quendral: note: both\.p010 is taken as 3 whole frames of 64x1 p010.*pass --src-layout gst$' note.txt
"$quendral" convert --layout gst -s 64x1 --to nv12 both.64x1 both.nv12 2>note.txt
check "no note with --layout gst" [ ! -s note.txt ]
# Six library frames of 6x2 (24 bytes each) are not whole GStreamer frames (30 bytes).
head -c 144 /dev/urandom >one-layout.6x2
"$quendral" convert -s 6x2 --to p010 one-layout.6x2 one-layout.p010 2>note.txt
check "no note where only one layout fits" [ ! -s note.txt ]

# --- Help: the program's lists the commands, help among them, and every exit status; each
# command's, by --help or by `quendral help`, has examples and its own exit statuses. All of
# it fits 80 columns. (That every status a command returned above is listed in its help is
# checked at the end.)
# statuses_listed FILE: the numbers of the "Exit status:" paragraph of a help text.
statuses_listed() {
  sed -n '/^Exit status:/,$p' "$1" | tr '\n' ' ' | grep -oE '(status: |; )[0-9] ' | tr -dc '0-9 '
}
"$quendral" --help >help.txt
check "quendral --help: every exit status" [ "$(statuses_listed help.txt | tr -d ' ')" = 012345 ]
check "quendral --help: help among the commands" grep -q '^  help  ' help.txt
for command in "" convert pack preview demo help; do
  "$quendral" $command --help >help.txt
  wide=$(awk 'length > 80' help.txt)
  check "quendral $command --help fits 80 columns" [ -z "$wide" ]
  [ -z "$wide" ] || printf '%s\n' "$wide"
done
for command in convert pack preview demo help; do
  "$quendral" help "$command" >help.txt || fail "quendral help $command: exit status $?"
  "$quendral" "$command" --help >dash-help.txt
  same "help $command and $command --help" help.txt dash-help.txt
  grep -q "^Usage: quendral $command" help.txt && grep -q "^Examples:" help.txt &&
    grep -q "^  quendral $command" help.txt && grep -q '^Exit status: 0 ' help.txt && pass ||
    fail "quendral help $command: $(cat help.txt)"
done
check "quendral help: the program's help" cmp -s <("$quendral" help) <("$quendral" --help)
refused "a missing input" 4 'cannot open input missing.packed10: No such file' out.p010 -- \
  "$quendral" convert -s 100x30 --to p010 missing.packed10 out.p010
mkdir -p folder
refused "a directory as input" 4 'input folder is a directory' out.p010 -- \
  "$quendral" convert -s 100x30 --to p010 folder out.p010
refused "an output in a missing directory" 5 'cannot create output nowhere/out.p010' "" -- \
  "$quendral" convert -s 100x30 --to p010 seven.packed10 nowhere/out.p010
refused "a directory as output" 5 'output folder is a directory' "" -- \
  "$quendral" convert -s 100x30 --to p010 seven.packed10 folder
refused "a full disk" 5 'cannot write /dev/full: No space left on device' "" -- \
  "$quendral" convert -s 100x30 --to p010 seven.packed10 /dev/full
refused "standard output on a full disk" 5 'cannot write standard output: No space left' "" -- \
  bash -c "exec '$quendral' convert -s 100x30 --to p010 seven.packed10 - >/dev/full"
# A file size limit stops the output part-way: the name keeps what it had before.
echo "before" >limited.p010
refused "a write that fails part-way" 5 'cannot write limited.p010: File too large' "" -- \
  bash -c "ulimit -f 20; exec '$quendral' convert -s 100x30 --to p010 seven.packed10 limited.p010"
[ "$(cat limited.p010)" = before ] && pass || fail "a failed run changed limited.p010"

# --- The input is never the output, however it is named.
cp seven.packed10 original.packed10
ln -f seven.packed10 hardlink.packed10
ln -sf seven.packed10 symlink.packed10
ln -f seven.packed10 hardlink.png
for output in seven.packed10 ./seven.packed10 "$work/seven.packed10" hardlink.packed10 symlink.packed10; do
  refused "output $output" 2 'is the input file; refusing to overwrite it' "" -- \
    "$quendral" convert -s 100x30 --to nv12 seven.packed10 "$output"
done
refused "standard output appended to the input" 2 'standard output is the input file' "" -- \
  bash -c "exec '$quendral' convert -s 100x30 --to nv12 seven.packed10 - >>seven.packed10"
refused "pack onto its input" 2 'is the input file' "" -- \
  "$quendral" pack -s 100x30 seven.1.p010 seven.1.p010
refused "preview onto its input" 2 'is the input file' "" -- \
  "$quendral" preview -s 100x30 seven.packed10 hardlink.png
same "the input after every refusal" seven.packed10 original.packed10
refused "a frame past the end" 3 'holds 7 whole frames .*there is no frame 7' out.png -- \
  "$quendral" preview -s 100x30 --frame 7 seven.packed10 out.png
refused "a frame past the end of one frame" 3 'holds 1 whole frame of .*there is no frame 1' \
  out.png -- bash -c "head -c 5625 seven.packed10 >one.packed10
    exec '$quendral' preview -s 100x30 --frame 1 one.packed10 out.png"
refused "a frame beyond any offset" 3 'holds 7 whole frames .*no frame 9223372036854775807' \
  out.png -- "$quendral" preview -s 100x30 --frame 9223372036854775807 seven.packed10 out.png
refused "a frame beyond any offset, piped" 3 'input holds 7 whole frames .*no frame 9223372036854775807' \
  out.png -- bash -c "exec '$quendral' preview -s 100x30 --frame 9223372036854775807 - out.png <seven.packed10"

# --- A run stopped by SIGINT, SIGTERM or SIGHUP takes its temporary with it; one of them
# that was ignored when the run started (nohup, a background job) stays ignored.
mkfifo slow.fifo
# start_slowly OUTPUT [WRAPPER...]: a conversion of slow.fifo in the background, fed one of
# its seven frames through fd 3, once it has its temporary.
start_slowly() {
  local output=$1
  shift
  "$@" "$quendral" convert -s 100x30 --to p010 slow.fifo "$output" 2>/dev/null &
  converter=$!
  exec 3>slow.fifo
  head -c 5625 seven.packed10 >&3
  for _ in $(seq 100); do
    [ -n "$(find . -name ".$output.quendral-*")" ] && break
    sleep 0.1
  done
  [ -n "$(find . -name ".$output.quendral-*")" ] && pass || fail "no temporary for $output"
}
for signal in INT TERM HUP; do
  # A script's background jobs start with SIGINT ignored: give them its default.
  start_slowly stopped.p010 env --default-signal=INT
  kill -"$signal" "$converter"
  wait "$converter" 2>/dev/null  # not the shell's report of how the job ended
  status=$?
  exec 3>&-
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] && pass ||
    fail "SIG$signal: exit status $status"
  [ ! -e stopped.p010 ] && pass || fail "stopped.p010 exists after SIG$signal"
  no_leftovers "SIG$signal"
done
start_slowly kept.p010 bash -c 'trap "" HUP; exec "$0" "$@"'
kill -HUP "$converter"
sleep 0.3
kill -0 "$converter" 2>/dev/null && pass || fail "an inherited ignored SIGHUP stopped the run"
tail -c +5626 seven.packed10 >&3
exec 3>&-
wait "$converter"
status=$?
[ "$status" -eq 0 ] && pass || fail "the run that ignored SIGHUP: exit status $status"
same "the run that ignored SIGHUP" kept.p010 seven.1.p010

# --- Memory and threads. Refused allocations are messages, not crashes, and nothing is
# allocated for frames before the input has a byte. An address-space limit (ulimit -v)
# makes allocations and thread stacks fail; sanitizer builds reserve too much address space
# to start under one, and skip those cases.
refused "a frame larger than the machine's memory" 1 \
  'a frame of 1000000x1000000 nv12-10le40, 1250000-byte rows needs 1875000000000 bytes, more than the [0-9]+ MB of memory' \
  out.p010 -- bash -c "printf x | exec '$quendral' convert -s 1000000x1000000 --to p010 - out.p010"
if (ulimit -v 1000000 && "$quendral" --version) >/dev/null 2>&1; then
  refused "empty standard input with a frame too large for the limit" 3 \
    '^quendral: standard input is empty$' out.p010 -- \
    bash -c "ulimit -v 1000000; exec '$quendral' convert -s 20000x20000 --to p010 - out.p010 </dev/null"
  # Each thread's stack is as large as the stack limit: 4 GB stacks do not fit in 1 GB.
  refused "threads that cannot start" 1 '^quendral: cannot start 3 worker threads for --threads 4: ' \
    out.p010 -- bash -c "ulimit -s 4000000 -v 1000000
      exec '$quendral' convert -s 100x30 --to p010 --threads 4 seven.packed10 out.p010"
  # The frame (63 MB) and its P010 (101 MB) fit, its RGB picture (101 MB) does not.
  head -c $((10240 * 6144)) /dev/zero >big.packed10
  refused "a picture that does not fit in memory" 1 '^quendral: out of memory$' out.png -- \
    bash -c "ulimit -v 250000; exec '$quendral' preview -s 8192x4096 big.packed10 out.png"
  rm -f big.packed10
else
  echo "skipped: the program does not start under an address-space limit (a sanitizer build)"
fi

# --- ffmpeg reads --to i010 and i420 output as yuv420p10le and yuv420p as it stands (and
# i210 as yuv422p10le): its own conversion of our P010 (P210, NV12) output equals ours,
# byte for byte, for odd sizes too, in the tight layout ffmpeg's rawvideo has.
if command -v ffmpeg >/dev/null 2>&1; then
  while read -r size from chroma_rows ours ffmpeg_ours semi ffmpeg_semi; do
    w=${size%x*} h=${size#*x}
    rows=$((chroma_rows == 0 ? (h + 1) / 2 : h))
    head -c $((3 * $(packed_frame_bytes "$w" "$h" "$rows"))) /dev/urandom >ff.raw
    name="$size $from: ffmpeg's $ffmpeg_semi to $ffmpeg_ours"
    "$quendral" convert -s "$size" --from "$from" --layout tight --to "$ours" ff.raw ff.ours &&
      "$quendral" convert -s "$size" --from "$from" --layout tight --to "$semi" ff.raw ff.semi ||
      fail "$name: exit status $?"
    ffmpeg -nostdin -v error -f rawvideo -pix_fmt "$ffmpeg_semi" -s "$size" -i ff.semi \
      -f rawvideo -pix_fmt "$ffmpeg_ours" -y ff.theirs || fail "$name: ffmpeg failed"
    same "$name" ff.ours ff.theirs
  done <<'CASES'
100x30 nv12-10le40 0 i010 yuv420p10le p010 p010le
99x29  nv12-10le40 0 i010 yuv420p10le p010 p010le
100x30 nv12-10le40 0 i420 yuv420p     nv12 nv12
37x11  nv12-10le40 0 i420 yuv420p     nv12 nv12
99x29  nv16-10le40 1 i210 yuv422p10le p210 p210le
CASES
  rm -f ff.raw ff.ours ff.semi ff.theirs
elif [ "${CI:-}" = true ]; then
  fail "ffmpeg is missing; scripts/test.sh installs it"
else
  echo "skipped: no ffmpeg, so --to i010 and i420 output is not checked against what it reads"
fi

# --- Every status that a command returned above is among those its help lists.
for pair in $(printf '%s\n' "${returned[@]}" | sort -u | tr ' ' :); do
  command=${pair%:*} status=${pair#*:}
  if [ "$command" = program ]; then "$quendral" --help; else "$quendral" help "$command"; fi >help.txt
  if statuses_listed help.txt | grep -qw "$status"; then pass; else
    fail "$command returned $status, which its help does not list: $(sed -n '/^Exit status:/,$p' help.txt)"
  fi
done

finish cli
