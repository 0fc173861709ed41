#!/usr/bin/env bash
# docs/building.md as a user follows it. The documentation's blocks (each after a marker
# `<!-- install-test: NAME -->` in README.md or docs/*.md) run as written, with only the
# prefix /opt/quendral replaced by a scratch one: the release build installed from a copy
# of the tree, then my_app (install/consumer.cc, and install/consumer.c from C) built
# through the CMake package, through pkg-config from the prefix moved elsewhere, and with
# the tree as a subdirectory (the parent's install then holds nothing of ours unless
# asked); the installed quendral program finding the installed library; and, where ffmpeg
# is installed, docs/quendral.md's 10-bit ffmpeg example giving 10-bit video that decodes
# to quendral's P010.
#   install_test.sh SOURCE_DIR CXX_COMPILER [WITH_PROGRAM]
set -uo pipefail
source_dir=$(realpath "$1") cxx=$2 with_program=${3:-0}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/support/script_test.sh"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
unset PKG_CONFIG_PATH LD_LIBRARY_PATH  # a user's shell has neither set for us
prefix=$work/prefix

# doc_block NAME: the documentation's block after the marker NAME, with the scratch prefix.
doc_block() {
  local block
  block=$(awk -v marker="<!-- install-test: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source_dir/README.md" "$source_dir"/docs/*.md)
  [ -n "$block" ] || { echo "no block after <!-- install-test: $1 --> in the docs" >&2; return 1; }
  printf '%s\n' "${block//\/opt\/quendral/$prefix}"
}
# run_block NAME DIR: the documentation's shell block NAME run in DIR, stopping at an error.
run_block() {
  local block
  block=$(doc_block "$1") && (cd "$2" && bash -euo pipefail -c "$block")
}
# app DIR NAME [c]: a user's project in DIR, my_app.cc (my_app.c for a C project) and the
# documentation's CMakeLists.txt NAME.
app() {
  local source=consumer.cc program=my_app.cc
  [ "${3:-}" != c ] || source=consumer.c program=my_app.c
  mkdir -p "$1" && cp "$here/install/$source" "$1/$program" &&
    doc_block "$2" >"$1/CMakeLists.txt"
}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# build_app DIR [CMAKE_ARGS...]: configures, builds and runs the project in DIR.
build_app() {
  local dir=$1
  shift
  check "configure $dir" cmake -S "$dir" -B "$dir/build" "${generator[@]}" \
    -DCMAKE_CXX_COMPILER="$cxx" "$@"
  check "build $dir" cmake --build "$dir/build"
  check "run $dir" "$dir/build/my_app"
}

# installs_only PREFIX FILE...: PREFIX holds these files and nothing else.
installs_only() {
  local prefix=$1 listed
  shift
  listed=$(cd "$prefix" && find . ! -type d | sort)
  [ "$listed" = "$(printf './%s\n' "$@" | sort)" ] || { printf 'installed:\n%s\n' "$listed"; false; }
}

copy_tree "$source_dir" tree
check "the documented build and install" run_block build tree
library=$(find "$prefix" -name libquendralxxx.so -type f)
check "the drop-in" test -n "$library"
libdir=$(dirname "$library")
check "its SONAME" bash -c "readelf -d '$library' | grep -q 'Library soname: \[libquendralxxx.so\]'"
check "libquendral" test -f "$libdir/libquendral.so.0" -a -L "$libdir/libquendral.so"
check "its SONAME" bash -c "readelf -d '$libdir/libquendral.so' | grep -q 'Library soname: \[libquendral.so.0\]'"
check "its static archive" test -f "$libdir/libquendral.a"
if [ -f "$prefix/bin/quendral" ] && [ -f "$libdir/gstreamer-1.0/libgstquendral.so" ]; then
  check "the documented list of installed files" installs_only "$prefix" $(doc_block files)
else
  echo "skipped: the list of installed files (no program or no plugin in this build)"
fi
check "the headers" test -f "$prefix/include/quendralxxx.h" -a -f "$prefix/include/quendral.h"
check "the licence" cmp -s "$source_dir/LICENSE" "$prefix/share/doc/quendralxxx/LICENSE"
for package in quendral quendralxxx; do
  check "the CMake package $package" test -f "$libdir/cmake/$package/${package}Config.cmake"
  check "the pkg-config file $package.pc" test -f "$libdir/pkgconfig/$package.pc"
done

app find-package find-package
build_app find-package -DCMAKE_PREFIX_PATH="$prefix"
app find-package-c find-package-c c
build_app find-package-c -DCMAKE_PREFIX_PATH="$prefix"

# pkg-config as documented, on the tree where it was installed; its flags are plain paths.
for package in quendral quendralxxx; do
  check "pkg-config knows $package's version" \
    bash -c "[ \"\$(PKG_CONFIG_PATH='$libdir/pkgconfig' pkg-config --modversion $package)\" = 1.0.0 ]"
  check "$package's flags are clean paths" bash -c "[ \"\$(echo \$(PKG_CONFIG_PATH='$libdir/pkgconfig' \
    pkg-config --cflags --libs $package))\" = '-I$prefix/include -L$libdir -l$package' ]"
done
mkdir pkg-config && cp "$here/install/consumer.cc" pkg-config/my_app.cc
check "the documented pkg-config lines" run_block pkg-config pkg-config
check "my_app finds the library by itself" pkg-config/my_app
mkdir pkg-config-c && cp "$here/install/consumer.c" pkg-config-c/my_app.c
check "the documented pkg-config lines for C" run_block pkg-config-c pkg-config-c
check "the C my_app finds the library by itself" pkg-config-c/my_app

# A copy of the prefix elsewhere: the CMake package finds itself, pkg-config with
# --define-prefix, the program and the plugin their library through $ORIGIN.
mv "$prefix" "$work/moved"
prefix=$work/moved
libdir=${libdir/$work\/prefix/$prefix}
check "pkg-config --define-prefix finds the moved tree" bash -c "[ \"\$(PKG_CONFIG_PATH='$libdir/pkgconfig' \
  pkg-config --define-prefix --variable=libdir quendral)\" = '$libdir' ]"
rm -rf find-package/build
build_app find-package -DCMAKE_PREFIX_PATH="$prefix"

# An install into /usr (staged with DESTDIR, as packagers do): no RPATH anywhere, and
# pkg-config files that name /usr.
check "a staged install into /usr" env DESTDIR="$work/stage" cmake --install tree/build/release --prefix /usr
for file in $(cd "$work/stage" && find . -type f -name '*.so*' -o -type f -path '*/bin/*'); do
  check "no RPATH in /usr: $file" bash -c "! readelf -d '$work/stage/$file' | grep -Eq 'RPATH|RUNPATH'"
done
check "the /usr pkg-config file names /usr" \
  grep -qx 'prefix=/usr' "$(find "$work/stage" -name quendral.pc)"

# The tree as a subdirectory: the library alone comes into the parent's build.
app subdirectory subdirectory
mkdir subdirectory/third_party && ln -s "$work/tree" subdirectory/third_party/quendralxxx
cat >>subdirectory/CMakeLists.txt <<'CHECK'
foreach(target IN ITEMS kernel_tests gtest quendral quendral_bench convert_fuzz_replay)
  if(TARGET ${target})
    message(FATAL_ERROR "${target} came into the parent project")
  endif()
endforeach()
CHECK
build_app subdirectory
# Nor into the parent's install: its own program alone, unless it asks for ours.
echo 'install(TARGETS my_app)' >>subdirectory/CMakeLists.txt
# install_into BUILD PREFIX [CMAKE_ARGS...]: the parent configured with CMAKE_ARGS, built
# and installed into PREFIX.
install_into() {
  cmake -S subdirectory -B "$1" "${@:3}" && cmake --build "$1" && cmake --install "$1" --prefix "$2"
}
check "install the parent" install_into subdirectory/build "$work/parent"
check "the parent's install holds its program alone" installs_only "$work/parent" bin/my_app
check "install the parent with -DQUENDRAL_INSTALL=ON" \
  install_into subdirectory/build "$work/parent-and-ours" -DQUENDRAL_INSTALL=ON
for file in libquendralxxx.so quendralxxx.h quendralxxxConfig.cmake quendralxxx.pc \
  libquendral.so.0 quendral.h quendralConfig.cmake quendral.pc my_app; do
  check "-DQUENDRAL_INSTALL=ON installs $file" \
    bash -c "find '$work/parent-and-ours' -name '$file' | grep -q ."
done

if [ "$with_program" = 1 ]; then
  check "the installed program runs from the moved prefix" "$prefix/bin/quendral" demo "$work/demo"
  check "and uses the installed library" bash -c \
    "readelf -d '$prefix/bin/quendral' | grep -Eq '(RPATH|RUNPATH).*\\\$ORIGIN/\\.\\./'"
  if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
    # The demo's packed frame as the capture, through the installed program into ffmpeg.
    mkdir ffmpeg && cp "$work/demo/bars-1920x1080.packed10" ffmpeg/capture.packed10
    PATH=$prefix/bin:$PATH check "the ffmpeg example" run_block ffmpeg-10-bit ffmpeg
    check "writes 10-bit video" bash -c "[ \"\$(ffprobe -v error -select_streams v:0 \
      -show_entries stream=codec_name,pix_fmt -of csv=p=0 ffmpeg/capture.mkv)\" = ffv1,yuv420p10le ]"
    check "which decodes to quendral's P010" bash -c "cmp \
      <(ffmpeg -v error -i ffmpeg/capture.mkv -f rawvideo -pix_fmt p010le -) $work/demo/bars-1920x1080.p010"
  else
    echo "skipped: no ffmpeg and ffprobe for the ffmpeg example"
  fi
fi

finish install
