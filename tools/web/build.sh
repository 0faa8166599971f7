#!/usr/bin/env bash
# make web: the page, its two modules (with and without threads) and the packaged data in
# build-web/, one folder for any static host: it holds only what the page loads. The web's own
# CMake tree stays in the native build tree (build/web-cmake/). Needs the native build tree
# (for the generated data, the icons and the dialog banner) and Debian's emscripten; ends
# with tools/web/finish.sh (the build's name, the service worker, the compressed copies).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${1:-$root/build}
out=${2:-$root/build-web}
tree=$native/web-cmake
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
libs=$("$root/tools/web/build-libs.sh" threads)
single=$("$root/tools/web/build-libs.sh" single)
# Earlier builds kept their tree inside the folder to copy, where a host would serve it.
if [[ -f $out/cmake/CMakeCache.txt ]]; then rm -rf "$out/cmake"; fi
if [[ ! -f $tree/CMakeCache.txt ]]; then
    emcmake cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_WEB_LIBS="$libs" -DQUORVANE_WEB_SINGLE_LIBS="$single" \
        -DQUORVANE_NATIVE_BUILD="$native" -DQUORVANE_WEB_OUT="$out" >/dev/null
else
    cmake "$tree" -DQUORVANE_WEB_LIBS="$libs" -DQUORVANE_WEB_SINGLE_LIBS="$single" \
        -DQUORVANE_WEB_OUT="$out" >/dev/null
fi
cmake --build "$tree" -j "$(nproc)"
"$root/tools/web/finish.sh" "$out"
echo "make serve-web serves it"
