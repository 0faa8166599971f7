#!/usr/bin/env bash
# make web: the page, its two modules (with and without threads) and the packaged data in
# build-web/, one folder for any static host. Needs the native build tree (for the generated
# data and the dialog banner) and Debian's emscripten.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${1:-$root/build}
out=${2:-$root/build-web}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
libs=$("$root/tools/web/build-libs.sh" threads)
single=$("$root/tools/web/build-libs.sh" single)
if [[ ! -f $out/cmake/CMakeCache.txt ]]; then
    emcmake cmake -S "$root" -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_WEB_LIBS="$libs" -DQUORVANE_WEB_SINGLE_LIBS="$single" \
        -DQUORVANE_NATIVE_BUILD="$native" -DQUORVANE_WEB_OUT="$out" >/dev/null
else
    cmake "$out/cmake" -DQUORVANE_WEB_LIBS="$libs" -DQUORVANE_WEB_SINGLE_LIBS="$single" >/dev/null
fi
cmake --build "$out/cmake" -j "$(nproc)"
echo "web build: $out (make serve-web serves it)"
