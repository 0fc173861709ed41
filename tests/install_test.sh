#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would: what lands where,
# a consumer built through the CMake package and through pkg-config, and the installed
# quendral program finding the installed library.
#   install_test.sh BUILD_DIR CXX_COMPILER [WITH_PROGRAM]
set -uo pipefail
build=$(realpath "$1") cxx=$2 with_program=${3:-0}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/support/script_test.sh"
prefix=$work/prefix

check "cmake --install" cmake --install "$build" --prefix "$prefix"
library=$(find "$prefix" -name libquendralxxx.so -type f)
check "the library" test -n "$library"
libdir=$(dirname "$library")
check "its SONAME" bash -c "readelf -d '$library' | grep -q 'Library soname: \[libquendralxxx.so\]'"
check "the header" test -f "$prefix/include/quendralxxx.h"
check "the CMake package" test -f "$libdir/cmake/quendralxxx/quendralxxxConfig.cmake"
check "the pkg-config file" test -f "$libdir/pkgconfig/quendralxxx.pc"

# Through the CMake package, with the generator and compiler of the build.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
check "configure the CMake consumer" cmake -S "$here/install" -B "$work/cmake-consumer" \
  "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix"
check "build the CMake consumer" cmake --build "$work/cmake-consumer"
check "run the CMake consumer" "$work/cmake-consumer/consumer"

# Through pkg-config, from a copy of the prefix elsewhere: the .pc file finds its prefix
# relative to itself.
mv "$prefix" "$work/moved"
prefix=$work/moved
libdir=${libdir/$work\/prefix/$prefix}
export PKG_CONFIG_PATH=$libdir/pkgconfig
check "pkg-config knows the version" bash -c "[ \"\$(pkg-config --modversion quendralxxx)\" = 1.0.0 ]"
check "build the pkg-config consumer" bash -c "'$cxx' '$here/install/consumer.cc' -o '$work/pc-consumer' \
  \$(pkg-config --cflags --libs quendralxxx) -Wl,-rpath,\$(pkg-config --variable=libdir quendralxxx)"
check "run the pkg-config consumer" "$work/pc-consumer"

if [ "$with_program" = 1 ]; then
  check "the installed program runs from the moved prefix" "$prefix/bin/quendral" demo "$work/demo"
  check "and uses the installed library" bash -c \
    "readelf -d '$prefix/bin/quendral' | grep -Eq '(RPATH|RUNPATH).*\\\$ORIGIN/\\.\\./'"
fi

finish install
