#!/usr/bin/env bash
# quendralconvert as a user meets it: found through GST_PLUGIN_PATH by gst-inspect-1.0 and
# gst-launch-1.0, installed as well as in the build tree; converting a file of padded frames
# (rawvideoparse plane-strides and plane-offsets) to what videoconvert dither=none writes,
# and padded P010_10LE and I420_10LE frames packed as it packs them; 8-bit frames packed and
# unpacked again coming back as they were; a buffer shorter than its caps stopping the
# pipeline with the element's error.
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
      'Default: 1' 'x 4' 'pass through'; do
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

# The other way, from padded 16-bit frames; the packed rows of 64 samples have no padding.
packed_bytes=$((80 * height * 3 / 2 * frames))
head -c $((8000 * frames)) /dev/urandom >padded.p010
head -c $((7900 * frames)) /dev/urandom >padded.i010
sources=("p010-10le padded.p010 <144,136> <0,5500> 8000"
         "i420-10le padded.i010 <136,72,80> <0,5000,6400> 7900")
for source in "${sources[@]}"; do
  read -r raw file strides offsets size <<<"$source"
  parse="filesrc location=$file ! rawvideoparse format=$raw width=$width height=$height \
    plane-strides=$strides plane-offsets=$offsets frame-size=$size"
  for converter in "videoconvert dither=none" "quendralconvert n-threads=1" \
                   "quendralconvert n-threads=4"; do
    check "$converter packs $raw" launch -q $parse ! $converter \
      ! video/x-raw,format=NV12_10LE40 ! filesink location="${converter// /_}.$raw.packed"
  done
  check "videoconvert packed $frames whole $raw frames" \
    test "$(stat -c %s "videoconvert_dither=none.$raw.packed")" = $packed_bytes
  for threads in 1 4; do
    check "$raw packed on $threads threads equals videoconvert's" \
      cmp "videoconvert_dither=none.$raw.packed" "quendralconvert_n-threads=$threads.$raw.packed"
  done
done

# 8-bit frames packed (each sample x 4) and unpacked again (the top eight bits) are the
# frames they were; videoconvert would give other packed bytes, so it is no reference here.
head -c $((width * height * 3 / 2 * frames)) /dev/urandom >tight.8bit
for format in NV12 I420; do
  check "$format packed and unpacked again is what it was" launch -q filesrc location=tight.8bit \
    ! rawvideoparse format="${format,,}" width=$width height=$height ! quendralconvert \
    ! video/x-raw,format=NV12_10LE40 ! quendralconvert n-threads=4 \
    ! video/x-raw,format=$format ! filesink location="round-trip.$format"
  check "$format round trip equals its input" cmp tight.8bit "round-trip.$format"
done

# A source of P010 frames into a sink that takes the packed format: the element negotiates
# the packing direction by itself; with the same format on both sides it passes through.
check "videotestsrc P010_10LE into NV12_10LE40" launch -q videotestsrc num-buffers=3 \
  ! video/x-raw,format=P010_10LE ! quendralconvert ! video/x-raw,format=NV12_10LE40 ! fakesink
check "videotestsrc NV12_10LE40 through to NV12_10LE40" launch -q videotestsrc num-buffers=3 \
  ! video/x-raw,format=NV12_10LE40 ! quendralconvert ! video/x-raw,format=NV12_10LE40 ! fakesink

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
