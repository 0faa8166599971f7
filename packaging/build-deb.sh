#!/usr/bin/env bash
# Builds the Debian packages the way a distribution does: the upstream tarball made from the
# repository (git archive), unpacked in BUILD/package/ with debian/ beside it, then
# dpkg-buildpackage. Leaves quorvane_VERSION_ARCH.deb and quorvane-data_VERSION_all.deb in
# BUILD. With --source it makes the source package (.dsc, .orig.tar.xz, .debian.tar.xz) in
# BUILD/package/ as well, with --source-only that alone. Extra dpkg-buildpackage options (-a
# ARCH, -P PROFILES) follow a --.
#   packaging/build-deb.sh BUILD [--source | --source-only] [-- DPKG-BUILDPACKAGE-OPTION...]
set -euo pipefail
usage="usage: packaging/build-deb.sh BUILD [--source | --source-only] [-- DPKG-BUILDPACKAGE-OPTION...]"
[[ $# -ge 1 ]] || { echo "$usage" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
shift
source_too=""
if [[ $# -gt 0 && "$1" == --source* ]]; then
    source_too=$1
    shift
fi
if [[ $# -gt 0 ]]; then
    [[ "$1" == -- ]] || { echo "$usage" >&2; exit 2; }
    shift
fi
buildpackage_options=("$@")

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}
epoch=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
for option in "${buildpackage_options[@]}"; do
    [[ "$option" == -a* || "$option" == --host-arch=* ]] || continue
    arch=${option#-a}
    arch=${arch#--host-arch=}
done
stage=$build/package
tree=$stage/quorvane-$upstream
orig=$stage/quorvane_$upstream.orig.tar.xz
rm -rf "$stage"
mkdir -p "$stage"

# The upstream tarball: the files of the project, never a build tree or debian/. In a git
# checkout that is what git tracks plus new files it does not ignore: where they are HEAD's
# (debian/ aside) the tarball is `git archive HEAD`'s; changed files go in a commit of their own
# dated as HEAD (no branch moves), so the same files give the same bytes. Outside a checkout (an unpacked source
# package), everything but build trees, dated by debian/changelog.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    index=$(mktemp)
    cp "$(git -C "$root" rev-parse --path-format=absolute --git-path index)" "$index"
    GIT_INDEX_FILE=$index git -C "$root" add -A
    files=$(GIT_INDEX_FILE=$index git -C "$root" write-tree)
    rm -f "$index"
    if git -C "$root" diff --quiet HEAD "$files" -- . ':(exclude)debian'; then
        commit=HEAD
    else
        date="$(git -C "$root" log -1 --format=%ct HEAD) +0000"
        commit=$(GIT_AUTHOR_NAME=quorvane GIT_AUTHOR_EMAIL=devel@quorvane.invalid \
            GIT_COMMITTER_NAME=quorvane GIT_COMMITTER_EMAIL=devel@quorvane.invalid \
            GIT_AUTHOR_DATE=$date GIT_COMMITTER_DATE=$date \
            git -C "$root" commit-tree "$files" -m "quorvane $upstream")
    fi
    git -C "$root" archive --format=tar --prefix="quorvane-$upstream/" "$commit" -- . \
        ':(exclude)debian' | xz -6 -T1 -c >"$orig"
else
    (cd "$root" && tar --exclude='./build' --exclude='./build-*' --exclude='./obj-*' \
        --exclude='./debian' --exclude='node_modules' --sort=name --mtime="@$epoch" \
        --owner=0 --group=0 --numeric-owner --transform="s,^\.,quorvane-$upstream," -cf - .) |
        xz -6 -T1 -c >"$orig"
fi
tar -xf "$orig" -C "$stage"
mkdir -p "$tree/debian"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard -- debian |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"
else
    (cd "$root" && tar --exclude='./debian/quorvane' --exclude='./debian/quorvane-data' \
        --exclude='./debian/tmp' --exclude='./debian/.debhelper' -cf - ./debian) |
        tar -xf - -C "$tree"
fi

if [[ "$source_too" == --source* ]]; then
    (cd "$stage" && dpkg-source --build "quorvane-$upstream" >source.log)
    [[ "$source_too" == --source-only ]] && { echo "$stage/quorvane_$version.dsc"; exit 0; }
fi
cd "$tree"
jobs=$(nproc)
if ! dpkg-buildpackage -us -uc -b -j"$jobs" "${buildpackage_options[@]}" >"$stage/build.log" 2>&1; then
    tail -n 40 "$stage/build.log" >&2
    echo "packaging/build-deb.sh: dpkg-buildpackage failed; the whole log is $stage/build.log" >&2
    exit 1
fi
# Both packages, or the one that -B or -A asked for.
copied=0
for deb in "quorvane_${version}_${arch}.deb" "quorvane-data_${version}_all.deb"; do
    [[ -f "$stage/$deb" ]] || continue
    cp "$stage/$deb" "$build/"
    echo "$build/$deb"
    copied=$((copied + 1))
done
[[ $copied -gt 0 ]] || { echo "packaging/build-deb.sh: dpkg-buildpackage made no package" >&2; exit 1; }
