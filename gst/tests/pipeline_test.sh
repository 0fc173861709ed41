#!/usr/bin/env bash
# quendralconvert as a user meets it: found through GST_PLUGIN_PATH by gst-inspect-1.0 and
# gst-launch-1.0, installed as well as in the build tree; converting a file of padded frames
# (rawvideoparse plane-strides and plane-offsets) to what videoconvert dither=none writes;
# and a buffer shorter than its caps stopping the pipeline with the element's error.
#   pipeline_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/script_test.sh"
export GST_REGISTRY_1_0=$work/registry.bin GST_PLUGIN_PATH=$build/gst
# No run may hang the test run; these take well under a second.
launch() { timeout 60 gst-launch-1.0 "$@"; }

describes_element() {
  gst-inspect-1.0 quendralconvert >inspect.txt || return 1
  for word in NV12_10LE40 P010_10LE I420_10LE NV12 I420 truncated 'dither=none' n-threads \
      'Default: 1'; do
    grep -q "$word" inspect.txt || { echo "no '$word' in:"; cat inspect.txt; return 1; }
  done
}
check "gst-inspect-1.0 describes the element" describes_element
# The licence in GStreamer's words (any other string shows as "unknown"), and where the
# plugin comes from as a URL.
declares_origin() {
  grep -Eq '^ +License +Apache 2\.0$' inspect.txt && grep -Eq '^ +Origin URL +https://' inspect.txt &&
    grep -q 'Apache License' "$here/../../LICENSE" || { cat inspect.txt; return 1; }
}
check "the plugin declares the repository's licence and an origin URL" declares_origin

# 64x36 frames with longer rows than GStreamer's 80 bytes, a gap between the planes and
# bytes after each frame. The outputs' rows and planes have no padding at this size, so
# the files compare whole.
width=64 height=36 frames=3 frame_size=5200
head -c $((frame_size * frames)) /dev/urandom >padded.packed
parse="filesrc location=padded.packed ! rawvideoparse format=nv12-10le40 width=$width \
  height=$height plane-strides=<96,88> plane-offsets=<0,3500> frame-size=$frame_size"
for format in P010_10LE I420_10LE NV12 I420; do
  for converter in "videoconvert dither=none" "quendralconvert n-threads=1" \
                   "quendralconvert n-threads=4"; do
    out="${converter// /_}.$format"
    check "$converter to $format" launch -q $parse ! $converter \
      ! video/x-raw,format=$format ! filesink location="$out"
  done
  sample_bytes=2
  [[ $format = *_10LE ]] || sample_bytes=1
  bytes=$((sample_bytes * width * height * 3 / 2 * frames))
  check "videoconvert wrote $frames whole $format frames" test "$(stat -c %s "videoconvert_dither=none.$format")" = $bytes
  for threads in 1 4; do
    check "$format on $threads threads equals videoconvert's" \
      cmp "videoconvert_dither=none.$format" "quendralconvert_n-threads=$threads.$format"
  done
done

# filesrc hands over 1000-byte buffers: less than the 4320 bytes of a 64x36 frame. (The
# sink does not preroll: gst-launch-1.0 1.22 may hang when errors stop a pipeline that is
# still prerolling.)
stops_on_short_buffer() {
  ! launch filesrc location=padded.packed blocksize=1000 \
      ! "video/x-raw,format=NV12_10LE40,width=$width,height=$height,framerate=30/1" \
      ! quendralconvert ! fakesink async=false >launch.txt 2>&1 &&
    grep -q "ERROR: from element .*quendralconvert0: Input buffer too small" launch.txt ||
    { cat launch.txt; return 1; }
}
check "a short buffer stops the pipeline with the element's error" stops_on_short_buffer

# Installed, the plugin finds the library beside its directory.
check "cmake --install" cmake --install "$build" --prefix "$work/prefix"
installed=$(dirname "$(find "$work/prefix" -name libgstquendral.so)")
check "installed into lib*/gstreamer-1.0" bash -c "[[ '$installed' == */lib*/gstreamer-1.0 ]]"
GST_PLUGIN_PATH=$installed check "the installed element loads" gst-inspect-1.0 quendralconvert

finish gst-pipeline
