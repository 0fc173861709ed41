#!/usr/bin/env bash
# Times quendralconvert against videoconvert dither=none, first in GstHarnesses with no
# pipeline around them (bench/element_bench.cc: every output format, one and four threads;
# --harness-only stops there), then in 4K GStreamer pipelines: a looped
# file of one frame into fakesink, with the element, with videoconvert and with no
# converter, for NV12_10LE40 into P010_10LE and NV12 and P010_10LE into NV12_10LE40, on one
# thread and on four each. A
# converter's cost is its pipeline's time less that of the pipeline without one in the same
# round; the rounds interleave the pipelines, and the table gives the median of each.
#   scripts/gst-bench.sh [--frames N] [--rounds N] [--size WxH] [--harness-only]
set -euo pipefail
cd "$(dirname "$0")/.."

frames=60 rounds=5 size=3840x2160 pipelines=true
while [ $# -gt 0 ]; do
  case $1 in
    --frames) frames=$2 ;;
    --rounds) rounds=$2 ;;
    --size) size=$2 ;;
    --harness-only) pipelines=false; shift; continue ;;
    *) echo "usage: $0 [--frames N] [--rounds N] [--size WxH] [--harness-only]" >&2; exit 2 ;;
  esac
  shift 2
done
width=${size%x*} height=${size#*x}

source scripts/common.sh
need_host_preset
need_file "/usr/lib/*/gstreamer-1.0/libgstmultifile.so" gstreamer1.0-plugins-good  # multifilesrc
install_missing

echo "building the plugin and its harness benchmark (host preset)..." >&2
build_preset host gstquendral gst_element_bench
work=build/host/gst-bench
mkdir -p "$work"
export GST_PLUGIN_PATH=$PWD/build/host/gst GST_REGISTRY_1_0=$PWD/$work/registry.bin
build/host/gst/tests/gst_element_bench build/host/gst/libgstquendral.so --size "$size"
$pipelines || exit 0
echo
# One frame of `format` (NV12_10LE40, P010_10LE): its file is $input, its caps $caps.
frame_of() {
  input=$work/frame-${width}x$height.$1
  caps="video/x-raw,format=$1,width=$width,height=$height,framerate=30/1"
  [ -s "$input" ] || gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! "$caps" \
    ! filesink location="$input"
}

# Milliseconds per frame of one pipeline run: the source of $input, then the converter and
# caps given.
# A pipeline that fails stops the script with what gst-launch-1.0 said.
ms_per_frame() {
  local log=$work/launch.log took
  if ! gst-launch-1.0 multifilesrc location="$input" loop=true num-buffers="$frames" \
      caps="$caps" "$@" ! fakesink >"$log" 2>&1 ||
    ! took=$(sed -n 's/^Execution ended after //p' "$log") || [ -z "$took" ]; then
    echo "failed: gst-launch-1.0 multifilesrc ... $* ! fakesink" >&2
    cat "$log" >&2
    exit 1
  fi
  awk -v t="$took" -v n="$frames" 'BEGIN { split(t, p, ":"); print (p[1] * 3600 + p[2] * 60 + p[3]) * 1000 / n }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$frames ${width}x$height frames a run, $rounds rounds, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-11s %-11s %7s  %9s %9s %9s  %9s %9s  %6s\n' input output threads "none ms" element \
  videoconv "el. cost" "vc. cost" ratio
for threads in 1 4; do
  for pair in NV12_10LE40:P010_10LE NV12_10LE40:NV12 P010_10LE:NV12_10LE40; do
    source=${pair%:*} format=${pair#*:}
    frame_of "$source"
    out=(! "video/x-raw,format=$format")
    base=() element=() reference=() element_cost=() reference_cost=()
    for ((round = 0; round < rounds; round++)); do
      b=$(ms_per_frame)
      e=$(ms_per_frame ! quendralconvert n-threads=$threads "${out[@]}")
      r=$(ms_per_frame ! videoconvert dither=none n-threads=$threads "${out[@]}")
      base+=("$b") element+=("$e") reference+=("$r")
      element_cost+=("$(awk -v a="$e" -v b="$b" 'BEGIN { print a - b }')")
      reference_cost+=("$(awk -v a="$r" -v b="$b" 'BEGIN { print a - b }')")
    done
    m() { printf '%s\n' "$@" | median; }
    ec=$(m "${element_cost[@]}") rc=$(m "${reference_cost[@]}")
    printf '%-11s %-11s %7s  %9.2f %9.2f %9.2f  %9.2f %9.2f  %6.1f\n' "$source" "$format" "$threads" \
      "$(m "${base[@]}")" "$(m "${element[@]}")" "$(m "${reference[@]}")" "$ec" "$rc" \
      "$(awk -v a="$rc" -v b="$ec" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  done
done
echo "ms per frame (medians); cost = pipeline less the one without a converter, same round;"
echo "ratio = videoconvert's cost / the element's"
