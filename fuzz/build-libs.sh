#!/usr/bin/env bash
# Builds libpng and libjpeg-turbo from their Debian source packages as static libraries with
# the fuzzers' own instrumentation (coverage for libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), so the fuzzers see and steer the code inside the decoders.
# The sources come through `apt-get source` with a source list of our own, made from the
# machine's apt sources, in a folder of our own: the machine's apt configuration is left as
# it is. Installs into OUT/include and OUT/lib; quick when that is done already.
# Usage: fuzz/build-libs.sh OUT
set -euo pipefail
out="$(mkdir -p "${1:?usage: $0 OUT}" && cd "$1" && pwd)"
[[ -f "$out/lib/libpng16.a" && -f "$out/lib/libjpeg.a" ]] && exit 0

apt="$out/apt"
rm -rf "$apt" "$out/src"
mkdir -p "$apt/lists/partial" "$apt/parts" "$out/src" "$out/include" "$out/lib"
# The machine's binary package sources, turned into source package sources.
: >"$apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && sed 's/^Types:.*deb\b.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
done
aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
mkdir -p "$apt/cache/archives/partial"
apt-get "${aptopts[@]}" -qq update
# The newest source of each; where a mirror lacks an update's files, the release's own.
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")"
for pkg in libpng1.6 libjpeg-turbo; do
    (cd "$out/src" && { apt-get "${aptopts[@]}" -qq source "$pkg" >/dev/null 2>&1 ||
        apt-get "${aptopts[@]}" -qq source "$pkg/$codename" >/dev/null; })
done

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"
flags+=" -fno-sanitize-recover=undefined"
common=(-DCMAKE_C_COMPILER=clang "-DCMAKE_C_FLAGS=$flags" -DCMAKE_BUILD_TYPE=None)

png_src="$(echo "$out"/src/libpng1.6-*/)"
cmake -S "$png_src" -B "$out/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF >/dev/null
cmake --build "$out/build-png" -j2 --target png_static >/dev/null
cp "$png_src"/png.h "$png_src"/pngconf.h "$out/build-png/pnglibconf.h" "$out/include/"
cp "$(find "$out/build-png" -maxdepth 1 -name 'libpng*.a' | head -1)" "$out/lib/libpng16.a"

jpeg_src="$(echo "$out"/src/libjpeg-turbo-*/)"
cmake -S "$jpeg_src" -B "$out/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$out/build-jpeg" -j2 --target jpeg-static >/dev/null
cp "$jpeg_src"/jpeglib.h "$jpeg_src"/jmorecfg.h "$jpeg_src"/jerror.h "$out/build-jpeg/jconfig.h" \
    "$out/include/"
cp "$out/build-jpeg/libjpeg.a" "$out/lib/libjpeg.a"
echo "instrumented libpng and libjpeg-turbo in $out"
