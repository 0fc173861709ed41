#!/usr/bin/env bash
# libquendral's packing against GStreamer itself: random P010_10LE and I420_10LE frames (every
# bit of every word random) of odd and even sizes, packed into NV12_10LE40 by the library and
# by `videoconvert dither=none`, equal in every row's bytes, the spare bits after a row's last
# sample included; from NV12 and I420 videoconvert repeats each sample's top two bits below
# it where the library writes zeros (sample x 4), and every sample differs by exactly that.
# Skipped without gst-launch-1.0, except in CI.
#   gst_pack_test.sh PATH_TO_PACK_FRAME
set -uo pipefail
pack_frame=$(realpath "$1")
source "$(dirname "$0")/support/script_test.sh"
need_gst_launch

# packs_like_videoconvert FORMAT GST_FORMAT RULE WIDTH HEIGHT
packs_like_videoconvert() {
  "$pack_frame" write "$1" "$4" "$5" source.raw ours.raw &&
    gst-launch-1.0 -q filesrc location=source.raw ! \
      rawvideoparse format="$2" width="$4" height="$5" framerate=1/1 ! \
      videoconvert dither=none ! video/x-raw,format=NV12_10LE40 ! \
      filesink location=theirs.raw &&
    "$pack_frame" compare "$3" "$4" "$5" ours.raw theirs.raw
}

for size in 64x4 70x6 37x5 1x1 2x3 33x7 1922x9; do
  width=${size%x*} height=${size#*x}
  check "P010 $size as videoconvert packs it" packs_like_videoconvert P010 p010-10le same \
    "$width" "$height"
  check "I010 $size as videoconvert packs it" packs_like_videoconvert I010 i420-10le same \
    "$width" "$height"
  check "NV12 $size: videoconvert's samples repeat the top bits" packs_like_videoconvert NV12 \
    nv12 replicated "$width" "$height"
  check "I420 $size: videoconvert's samples repeat the top bits" packs_like_videoconvert I420 \
    i420 replicated "$width" "$height"
done
finish gst_pack
