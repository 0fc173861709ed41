# Sourced by the scripts here: note what is missing, then install it from Debian's
# packages in one go (with sudo unless already root).
#   need_command COMMAND PACKAGE    need_file GLOB PACKAGE    need_gstreamer    install_missing
missing=()
need_command() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { compgen -G "$1" >/dev/null || missing+=("$2"); }
# The GStreamer plugin's build, its tests and gst-bench.sh: headers, gst-check, the tools and
# the base plugins (videoconvert, videotestsrc, rawvideoparse).
need_gstreamer() {
  need_file /usr/include/gstreamer-1.0/gst/check/gstharness.h libgstreamer1.0-dev
  need_file /usr/include/gstreamer-1.0/gst/video/video.h libgstreamer-plugins-base1.0-dev
  need_command gst-launch-1.0 gstreamer1.0-tools
  need_file "/usr/lib/*/gstreamer-1.0/libgstvideoconvertscale.so" gstreamer1.0-plugins-base
}
install_missing() {
  [ ${#missing[@]} -gt 0 ] || return 0
  local packages sudo=""
  packages=$(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: $packages"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086  # one word per package
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $packages >/dev/null
}
