#!/usr/bin/env bash
# make web: the page, its .js/.wasm and the packaged data in build-web/. Needs the native
# build tree (for the generated data and the dialog banner) and Debian's emscripten.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${1:-$root/build}
out=${2:-$root/build-web}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
libs=$("$root/tools/web/build-libs.sh")
if [[ ! -f $out/cmake/CMakeCache.txt ]]; then
    emcmake cmake -S "$root" -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_WEB_LIBS="$libs" -DQUORVANE_NATIVE_BUILD="$native" \
        -DQUORVANE_WEB_OUT="$out" >/dev/null
else
    cmake "$out/cmake" -DQUORVANE_WEB_LIBS="$libs" >/dev/null
fi
cmake --build "$out/cmake" -j "$(nproc)"
echo "web build: $out (make serve-web serves it)"
