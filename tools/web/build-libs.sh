#!/usr/bin/env bash
# Builds the C libraries the web build links (zlib, libpng, libjpeg-turbo, ogg, vorbis and
# SDL2's audio) with emcc from Debian's source packages, into a cache outside the clone that
# every checkout on this machine shares. Prints the prefix (include/ and lib/) on stdout.
#   build-libs.sh [threads|single]
# threads (the default) builds for the module with WebAssembly threads, single for the one
# that runs where the page is not cross-origin isolated; their objects cannot be mixed.
#
# Sources come from the release suite through a temporary source list: the machine's apt
# configuration is neither read for sources nor changed. Each library is compiled file by file
# with the configuration headers written here, which spares the slow configure probes that
# every emcc start would make.
set -euo pipefail

suite=bookworm
mirror=http://deb.debian.org/debian
packages=(zlib libpng1.6 libjpeg-turbo libogg libvorbis libsdl2)
variant=${1:-threads}
case $variant in
    threads) cflags=(-O2 -pthread) sdl_threads=src/thread/pthread ;;
    single) cflags=(-O2) sdl_threads=src/thread/generic ;;
    *) echo "usage: build-libs.sh [threads|single]" >&2; exit 2 ;;
esac

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcc_version=$(emcc --version)
key=$( { cat "$0"; echo "${emcc_version%%$'\n'*}"; } | sha256sum | cut -c1-16)-$variant
cache_root=${QUORVANE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-web}
prefix=$cache_root/$key
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

log() { echo "build-libs: $*" >&2; }
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/prefix
mkdir -p "$stage/include" "$stage/lib" "$work/obj"

# --- sources -------------------------------------------------------------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
    >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root")
log "fetching sources of ${packages[*]} ($suite) for the $variant module"
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "${packages[@]}" >"$work/source.log" 2>&1) ||
    { cat "$work/source.log" >&2; exit 1; }
srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

# archive NAME DIR FLAGS... -- FILES...: compiles the C files into lib/NAME.a. Each emcc start
# costs seconds, so every core compiles its share of the files in one call.
archive() {
    local name=$1 dir=$2
    shift 2
    local flags=()
    while [[ $1 != -- ]]; do flags+=("$1"); shift; done
    shift
    local files=("$@") jobs i
    jobs=$(nproc)
    for ((i = 0; i < jobs; i++)); do
        local part=() k
        for ((k = i; k < ${#files[@]}; k += jobs)); do part+=("$dir/${files[k]}"); done
        ((${#part[@]})) || continue
        mkdir -p "$work/obj/$name/$i"
        (cd "$work/obj/$name/$i" && emcc "${cflags[@]}" "${flags[@]}" -c "${part[@]}") &
    done
    local failed=0
    for i in $(jobs -p); do wait "$i" || failed=1; done
    ((failed == 0)) || { log "$name failed"; exit 1; }
    emar rcs "$stage/lib/$name.a" "$work/obj/$name"/*/*.o
}

# --- zlib ----------------------------------------------------------------------------------
log "zlib"
z=$(srcdir zlib)
archive libz "$z" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- adler32.c compress.c crc32.c deflate.c \
    gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c \
    uncompr.c zutil.c
cp "$z/zlib.h" "$z/zconf.h" "$stage/include/"

# --- libpng --------------------------------------------------------------------------------
log "libpng"
p=$(srcdir libpng1.6)
cp "$p/scripts/pnglibconf.h.prebuilt" "$p/pnglibconf.h"
archive libpng "$p" -I"$stage/include" -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -- png.c \
    pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c \
    pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
cp "$p/png.h" "$p/pngconf.h" "$p/pnglibconf.h" "$stage/include/"

# --- libjpeg-turbo (no SIMD; wasm32's size_t is 4 bytes) -----------------------------------
log "libjpeg-turbo"
j=$(srcdir libjpeg-turbo)
jv=$(sed -n 's/^set(VERSION \([0-9.]*\)).*/\1/p' "$j/CMakeLists.txt")
sed -e 's/@JPEG_LIB_VERSION@/62/' -e "s/@VERSION@/$jv/" \
    -e "s/@LIBJPEG_TURBO_VERSION_NUMBER@/$(echo "$jv" | awk -F. '{printf "%d%03d%03d", $1, $2, $3}')/" \
    -e 's/@BITS_IN_JSAMPLE@/8/' \
    -e 's/#cmakedefine \(C_ARITH_CODING_SUPPORTED\|D_ARITH_CODING_SUPPORTED\|MEM_SRCDST_SUPPORTED\) 1/#define \1 1/' \
    -e 's|#cmakedefine \(.*\)|/* #undef \1 */|' "$j/jconfig.h.in" >"$j/jconfig.h"
sed -e 's/@BUILD@/debian/' -e 's/@INLINE@/__inline__ __attribute__((always_inline))/' \
    -e 's/@THREAD_LOCAL@/__thread/' -e 's/@CMAKE_PROJECT_NAME@/libjpeg-turbo/' \
    -e "s/@VERSION@/$jv/" -e 's/@SIZE_T@/4/' -e 's/#cmakedefine HAVE_BUILTIN_CTZL/#define HAVE_BUILTIN_CTZL/' \
    -e 's|#cmakedefine \(.*\)|/* #undef \1 */|' "$j/jconfigint.h.in" >"$j/jconfigint.h"
sed "s/@COPYRIGHT_YEAR@/1991-2023/" "$j/jversion.h.in" >"$j/jversion.h"
archive libjpeg "$j" -I"$j" -Wno-everything -- jcapimin.c jcapistd.c jccoefct.c jccolor.c \
    jcdctmgr.c jchuff.c jcicc.c jcinit.c jcmainct.c jcmarker.c jcmaster.c jcomapi.c jcparam.c \
    jcphuff.c jcprepct.c jcsample.c jctrans.c jdapimin.c jdapistd.c jdatadst.c jdatasrc.c \
    jdcoefct.c jdcolor.c jddctmgr.c jdhuff.c jdicc.c jdinput.c jdmainct.c jdmarker.c jdmaster.c \
    jdmerge.c jdphuff.c jdpostct.c jdsample.c jdtrans.c jerror.c jfdctflt.c jfdctfst.c \
    jfdctint.c jidctflt.c jidctfst.c jidctint.c jidctred.c jquant1.c jquant2.c jutils.c \
    jmemmgr.c jmemnobs.c jaricom.c jcarith.c jdarith.c jsimd_none.c
cp "$j/jpeglib.h" "$j/jmorecfg.h" "$j/jerror.h" "$j/jconfig.h" "$stage/include/"

# --- ogg -----------------------------------------------------------------------------------
log "ogg"
o=$(srcdir libogg)
mkdir -p "$stage/include/ogg"
cat >"$stage/include/ogg/config_types.h" <<'H'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
H
cp "$o/include/ogg/ogg.h" "$o/include/ogg/os_types.h" "$stage/include/ogg/"
archive libogg "$o" -I"$stage/include" -- src/bitwise.c src/framing.c

# --- vorbis (decoder and vorbisfile) -------------------------------------------------------
log "vorbis"
v=$(srcdir libvorbis)
mkdir -p "$stage/include/vorbis"
cp "$v/include/vorbis/codec.h" "$v/include/vorbis/vorbisfile.h" "$stage/include/vorbis/"
archive libvorbis "$v" -I"$stage/include" -I"$v/lib" -Wno-everything -- lib/mdct.c lib/smallft.c \
    lib/block.c lib/envelope.c lib/window.c lib/lsp.c lib/lpc.c lib/analysis.c lib/synthesis.c \
    lib/psy.c lib/info.c lib/floor1.c lib/floor0.c lib/res0.c lib/mapping0.c lib/registry.c \
    lib/codebook.c lib/sharedbook.c lib/lookup.c lib/bitrate.c
archive libvorbisfile "$v" -I"$stage/include" -I"$v/lib" -Wno-everything -- lib/vorbisfile.c

# --- SDL2: audio, threads (none in the single module), timers and the event queue the audio code reports to (the page
# owns the canvas, WebGL and the keys) ------------------------------------------------------
log "SDL2"
s=$(srcdir libsdl2)
# Without the video subsystem, the event queue's questions to it get the answers of a video
# subsystem that was never started.
cat >"$s/src/quorvane_novideo.c" <<'C'
typedef struct SDL_VideoDevice SDL_VideoDevice;
SDL_VideoDevice *SDL_GetVideoDevice(void) { return 0; }
void SDL_ToggleDragAndDropSupport(void) {}
C
sdl_files=$(cd "$s" && ls src/*.c src/atomic/*.c src/audio/*.c src/audio/dummy/*.c \
    src/audio/disk/*.c src/audio/emscripten/*.c src/cpuinfo/*.c src/file/*.c src/stdlib/*.c \
    src/thread/*.c $sdl_threads/*.c src/timer/*.c src/timer/unix/*.c \
    src/loadso/dlopen/*.c src/events/*.c)
read -ra sdl_files <<<"$(echo $sdl_files)"
archive libSDL2 "$s" -I"$s/include" -Wno-everything -DSDL_VIDEO_DISABLED=1 \
    -DSDL_RENDER_DISABLED=1 -DSDL_JOYSTICK_DISABLED=1 \
    -DSDL_HAPTIC_DISABLED=1 -DSDL_SENSOR_DISABLED=1 -DSDL_POWER_DISABLED=1 \
    -DSDL_FILESYSTEM_DISABLED=1 -DSDL_LOCALE_DISABLED=1 -DSDL_MISC_DISABLED=1 \
    -DSDL_HIDAPI_DISABLED=1 -- "${sdl_files[@]}"
mkdir -p "$stage/include/SDL2"
cp "$s"/include/*.h "$stage/include/SDL2/"

touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
log "done: $prefix"
echo "$prefix"
