#!/usr/bin/env bash
# `quendral convert --layout gst` against GStreamer itself: random NV12_10LE40 frames of odd
# and even sizes, as filesink dumps them, converted by quendral and by `videoconvert
# dither=none` into P010_10LE and NV12, equal in every visible byte (the samples of each
# row; not the gaps after rows or the padding row of an odd height). The P010 output then
# plays through rawvideoparse, and `preview --layout gst` shows the dump as the same picture
# as its P010. `pack --layout gst` of videoconvert's P010_10LE and I420_10LE frames equals
# what videoconvert packs from them; from NV12 the two differ as the manual says (GStreamer
# repeats a byte's top bits in the low two, 235 becoming 943, where quendral multiplies by
# 4), and both unpack to the NV12 they came from. Skipped without gst-launch-1.0, except in
# CI.
#   gst_layout_test.sh PATH_TO_QUENDRAL
set -uo pipefail
quendral=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"
need_gst_launch

# GStreamer's 4:2:0 layouts: the luma plane padded to an even number of rows, then
# ceil(h / 2) chroma rows of 2 ceil(w / 2) samples, at one stride.
frame_bytes() {  # frame_bytes STRIDE HEIGHT
  echo $(($1 * ($2 + $2 % 2 + ($2 + 1) / 2)))
}
# row_bytes BYTES_PER_SAMPLE SAMPLES: a row's bytes, 0 bytes a sample meaning packed.
row_bytes() {
  if [ "$1" -eq 0 ]; then echo $((($2 * 10 + 7) / 8)); else echo $(($1 * $2)); fi
}
# visible_differences FILE1 FILE2 STRIDE BYTES_PER_SAMPLE WIDTH HEIGHT: how many bytes of
# the rows' samples differ.
visible_differences() {
  cmp -l "$1" "$2" | awk -v stride="$3" -v luma="$(row_bytes "$4" "$5")" \
    -v chroma="$(row_bytes "$4" $(($5 + $5 % 2)))" \
    -v h="$6" -v frame="$(frame_bytes "$3" "$6")" '
    { o = ($1 - 1) % frame; row = int(o / stride); column = o % stride
      if ((row < h && column < luma) || (row >= h + h % 2 && column < chroma)) n++ }
    END { print n + 0 }'
}
# same_visible NAME FILE1 FILE2 STRIDE BYTES_PER_SAMPLE WIDTH HEIGHT
same_visible() {
  local name=$1
  shift
  if [ ! -f "$1" ] || [ ! -f "$2" ]; then
    fail "$name: no $1 or no $2"
    return
  fi
  if [ "$(stat -c %s "$1")" -ne "$(stat -c %s "$2")" ]; then
    fail "$name: $1 has $(stat -c %s "$1") bytes, $2 $(stat -c %s "$2")"
    return
  fi
  local differences
  differences=$(visible_differences "$@")
  [ "$differences" -eq 0 ] && pass || fail "$name: $differences visible bytes differ"
}
videoconvert() {  # videoconvert IN FORMAT_IN W H FORMAT_OUT OUT
  gst-launch-1.0 -q filesrc location="$1" ! rawvideoparse format="$2" width="$3" height="$4" \
    framerate=30/1 ! videoconvert dither=none ! video/x-raw,format="$5" ! filesink location="$6"
}

# size threads frames: odd widths and heights, a width of whole groups, and the sizes of the
# problems seen in the field (GStreamer's 853x481 and 1366x768 rows of 1070 and 1710 bytes).
# A height of 1 is one frame: GStreamer 1.22's videoconvert writes frame 0's output again for
# every later frame of such a video, whatever the input.
while read -r size threads frames; do
  w=${size%x*} h=${size#*x}
  packed_stride=$(((w + 3) / 4 * 5))
  head -c $((frames * $(frame_bytes "$packed_stride" "$h"))) /dev/urandom >"in.$size"
  for output in p010:P010_10LE:p010-10le:2 nv12:NV12:nv12:1; do
    IFS=: read -r to caps parse bytes <<<"$output"
    stride=$(((bytes * w + 3) / 4 * 4))
    check "$size to $caps by videoconvert" videoconvert "in.$size" nv12-10le40 "$w" "$h" "$caps" \
      "gst.$size.$to"
    check "$size to $caps by quendral, $threads threads" "$quendral" convert --layout gst -s "$size" \
      --to "$to" --threads "$threads" "in.$size" "quendral.$size.$to"
    same_visible "$size $caps" "quendral.$size.$to" "gst.$size.$to" "$stride" "$bytes" "$w" "$h"
  done
  # GStreamer reads the P010 as quendral wrote it: to NV12 it gives quendral's NV12.
  check "$size P010 through rawvideoparse" videoconvert "quendral.$size.p010" p010-10le "$w" "$h" \
    NV12 "replayed.$size.nv12"
  same_visible "$size P010 replayed as NV12" "replayed.$size.nv12" "quendral.$size.nv12" \
    $(((w + 3) / 4 * 4)) 1 "$w" "$h"
  check "$size preview" "$quendral" preview --layout gst -s "$size" --frame $((frames - 1)) \
    "in.$size" in.png
  check "$size preview of the P010" "$quendral" preview --layout gst -s "$size" --format p010 \
    --frame $((frames - 1)) "quendral.$size.p010" p010.png
  check "$size previews alike" cmp in.png p010.png
  # pack of GStreamer's P010_10LE and I420_10LE frames: what videoconvert packs from them.
  for source in p010:P010_10LE:p010-10le i010:I420_10LE:i420-10le; do
    IFS=: read -r from caps parse <<<"$source"
    check "$size to $caps by videoconvert" videoconvert "in.$size" nv12-10le40 "$w" "$h" "$caps" \
      "gst.$size.$from"
    check "$size $caps packed by videoconvert" videoconvert "gst.$size.$from" "$parse" "$w" "$h" \
      NV12_10LE40 "gst.$size.$from.packed"
    check "$size $caps packed by quendral" "$quendral" pack --layout gst -s "$size" --from "$from" \
      "gst.$size.$from" "quendral.$size.$from.packed"
    same_visible "$size $caps packed" "quendral.$size.$from.packed" "gst.$size.$from.packed" \
      "$packed_stride" 0 "$w" "$h"
  done
done <<'SIZES'
31x7 1 3
64x4 2 3
5x3 4 3
64x1 1 1
853x481 4 3
1366x768 2 3
SIZES

# From 8-bit frames: a frame of 235s packs into 943s by videoconvert, 940s by quendral; a
# random 853x481 NV12 frame packed either way converts back into itself.
head -c $((64 * 6)) /dev/zero | tr '\0' '\353' >white.nv12
check "NV12 of 235s packed by videoconvert" videoconvert white.nv12 nv12 64 4 NV12_10LE40 \
  white.gst.packed
"$quendral" pack -s 64x4 --from nv12 white.nv12 white.quendral.packed
for packer in gst quendral; do
  "$quendral" convert -s 64x4 --to i010 "white.$packer.packed" "white.$packer.i010"
done
check "235 becomes 943 by videoconvert" [ "$(od -An -tu2 -N2 white.gst.i010 | tr -d ' ')" = 943 ]
check "235 becomes 940 by quendral" [ "$(od -An -tu2 -N2 white.quendral.i010 | tr -d ' ')" = 940 ]
nv12_bytes=$((856 * 482 + 856 * 241))
head -c "$nv12_bytes" /dev/urandom >random.nv12
check "NV12 packed by videoconvert" videoconvert random.nv12 nv12 853 481 NV12_10LE40 \
  random.gst.packed
check "NV12 packed by quendral" "$quendral" pack --layout gst -s 853x481 --from nv12 random.nv12 \
  random.quendral.packed
for packer in gst quendral; do
  "$quendral" convert --layout gst -s 853x481 --to nv12 "random.$packer.packed" "random.$packer.nv12"
  same_visible "NV12 packed by $packer and unpacked" "random.$packer.nv12" random.nv12 856 1 853 481
done
if cmp -s random.gst.packed random.quendral.packed; then
  fail "NV12 packed by videoconvert and by quendral are the same bytes"
else
  pass
fi

finish gst_layout
