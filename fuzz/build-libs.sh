#!/usr/bin/env bash
# Builds libpng, libjpeg-turbo, libogg and libvorbis from their Debian source packages as
# static libraries with the fuzzers' own instrumentation (coverage for libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer), so the fuzzers see and steer the code inside
# the decoders.
# The sources come through `apt-get source` with a source list of our own, made from the
# machine's apt sources, in a folder of our own: the machine's apt configuration is left as
# it is. Installs into OUT/include and OUT/lib; quick when that is done already.
# Usage: fuzz/build-libs.sh OUT
set -euo pipefail
out="$(mkdir -p "${1:?usage: $0 OUT}" && cd "$1" && pwd)"
[[ -f "$out/lib/libpng16.a" && -f "$out/lib/libjpeg.a" && -f "$out/lib/libvorbisfile.a" ]] && exit 0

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
for pkg in libpng1.6 libjpeg-turbo libogg libvorbis; do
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

# libogg and libvorbis without UndefinedBehaviorSanitizer: their own arithmetic on empty and
# odd input (such as a zero offset added to a null pointer in libogg's framing) would stop
# every run inside them, where it is not ours to mend. AddressSanitizer still sees any bad
# read or write.
#
# libvorbis 1.3.7 divides by a codebook's dimension in its residue decoders without checking
# it, and a damaged file can make it 0 (SIGFPE; upstream https://github.com/xiph/vorbis/issues/124,
# open). The system's libvorbis has the same fault, so a crafted music file can end the player
# or the capture there; the fuzzers' copy skips such a residue instead, so that every run can
# go on to what lies behind it, in our code.
vorbis_src="$(echo "$out"/src/libvorbis-*/)"
sed -i 's|^\(  int partitions_per_word=look->phrasebook->dim;\)$|\1 if(partitions_per_word<1)return(0);|' \
    "$vorbis_src/lib/res0.c"
[[ "$(grep -c 'if(partitions_per_word<1)return(0);' "$vorbis_src/lib/res0.c")" -ge 2 ]] ||
    { echo "fuzz/build-libs.sh: libvorbis's residue decoders are not where they were" >&2; exit 1; }
sound=(-DCMAKE_C_COMPILER=clang "-DCMAKE_C_FLAGS=-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address"
       -DCMAKE_BUILD_TYPE=None -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$out/sound")
cmake -S "$(echo "$out"/src/libogg-*/)" -B "$out/build-ogg" "${sound[@]}" -DINSTALL_DOCS=OFF \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/build-ogg" -j2 >/dev/null
cmake --install "$out/build-ogg" >/dev/null
cmake -S "$vorbis_src" -B "$out/build-vorbis" "${sound[@]}" \
    -DCMAKE_PREFIX_PATH="$out/sound" >/dev/null
cmake --build "$out/build-vorbis" -j2 >/dev/null
cmake --install "$out/build-vorbis" >/dev/null
cp -r "$out/sound/include/ogg" "$out/sound/include/vorbis" "$out/include/"
cp "$out"/sound/lib/libogg.a "$out"/sound/lib/libvorbis.a "$out"/sound/lib/libvorbisfile.a "$out/lib/"
echo "instrumented libpng, libjpeg-turbo, libogg and libvorbis in $out"
