#!/usr/bin/env bash
# Builds the Debian package the way a distribution does, dpkg-buildpackage on debian/, from a
# copy of the source tree in BUILD/package/, and leaves quorvane_VERSION_ARCH.deb in BUILD.
# With --source it makes the source package (.dsc and .tar.xz) in BUILD/package/ as well, with
# --source-only that alone.
#   packaging/build-deb.sh BUILD [--source | --source-only]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: packaging/build-deb.sh BUILD [--source | --source-only]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
source_too=${2:-}

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
stage=$build/package
tree=$stage/quorvane-$version
rm -rf "$stage"
mkdir -p "$tree"

# The files of the project, never a build tree: what git tracks plus new files it does not
# ignore, or, outside a git checkout (an unpacked source package), everything but build trees.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"
else
    (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./debian/quorvane' \
        --exclude='./debian/.debhelper' -cf - .) | tar -xf - -C "$tree"
fi

if [[ "$source_too" == --source* ]]; then
    (cd "$stage" && dpkg-source --build "quorvane-$version" >source.log)
    [[ "$source_too" == --source-only ]] && { echo "$stage/quorvane_$version.dsc"; exit 0; }
fi
cd "$tree"
jobs=$(nproc)
if ! dpkg-buildpackage -us -uc -b -j"$jobs" >"$stage/build.log" 2>&1; then
    tail -n 40 "$stage/build.log" >&2
    echo "packaging/build-deb.sh: dpkg-buildpackage failed; the whole log is $stage/build.log" >&2
    exit 1
fi
cp "$stage/quorvane_${version}_${arch}.deb" "$build/"
echo "$build/quorvane_${version}_${arch}.deb"
