#!/usr/bin/env bash
# Proof that the source package holds everything a distribution needs, and that the binary
# packages run on a bare system:
#  1. the source package (.dsc, .orig.tar.xz, .debian.tar.xz) of this tree;
#  2. a minimal Debian 12 root (mmdebstrap, buildd variant) from the package archive this
#     machine's apt uses gets the source package's Build-Depends and nothing else, and builds
#     the binary packages in it with dpkg-buildpackage, the headless tests included;
#  3. a second minimal root (apt variant) installs those .debs with apt, as a user would, draws
#     the frame at 20 s with quorvane-capture in an empty folder, and purges the packages,
#     which must leave none of their files behind;
#  4. piuparts installs, removes and purges them in a third minimal root (minbase) and finds
#     nothing left over or broken, ignoring only the folders that systemd (which GTK's
#     dbus-user-session brings) makes when it is set up and leaves when it is purged;
#  5. a fourth root (buildd, amd64 and arm64) cross-builds the packages for arm64 with
#     Debian's cross toolchain (dpkg-buildpackage -a arm64 -Pcross,nocheck): the programs are
#     arm64's, and quorvane-data is the native build's, byte for byte.
# Times and sizes go to OUT/report.txt; the packages, the frame and the logs stay in OUT, the
# roots are removed. Not part of `make test`: it downloads some hundred megabytes and builds
# the packages once more. Run as root.
#   packaging/clean-root.sh [OUT]        (default: build/clean-root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/clean-root}
[[ $(id -u) -eq 0 ]] || { echo "packaging/clean-root.sh: run as root (mmdebstrap --mode=root)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
report=$out/report.txt
: >"$report"

# The archive this machine's apt uses: its source lists, and the few Acquire options that decide
# whether it can be read at all (an old snapshot's Release date, a proxy).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && -s "$f" ]] && sources+=("$f")
done
[[ ${#sources[@]} -gt 0 ]] || { echo "packaging/clean-root.sh: no apt sources on this machine" >&2; exit 1; }
aptopts=()
while read -r line; do
    [[ -n "$line" ]] && aptopts+=(--aptopt="$line")
done < <(apt-config dump Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy \
    Acquire::https::Proxy | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ')

now() { date +%s; }
step() {  # step NAME START: one line of the report
    printf '%-50s %5d s\n' "$1" $(($(now) - $2)) | tee -a "$report"
}
size() {  # size NAME PATH...
    printf '%-50s %s\n' "$1" "$(du -csh "${@:2}" | tail -n 1 | cut -f 1)" | tee -a "$report"
}
echo "clean-root proof, $(date -u '+%F %T UTC'), $(nproc) cores, load: $(cut -d ' ' -f 1-3 /proc/loadavg)" |
    tee -a "$report"
echo "archive: ${sources[*]}" | tee -a "$report"

# 1. The source package.
t=$(now)
dsc=$("$root/packaging/build-deb.sh" "$out/source" --source-only)
orig=$(ls "$(dirname "$dsc")"/quorvane_*.orig.tar.xz)
cp "$dsc" "$orig" "${dsc%.dsc}.debian.tar.xz" "$out/"
dsc=$out/$(basename "$dsc")
orig=$out/$(basename "$orig")
rm -rf "$out/source"
step "source package" "$t"
size "source package (.dsc + .orig.tar.xz + .debian.tar.xz)" "$dsc" "$orig" "${dsc%.dsc}.debian.tar.xz"

# 2. The build root: Essential, apt and build-essential, then the Build-Depends alone.
mkdir -p "$out/debs"
t=$(now)
mmdebstrap --mode=root --variant=buildd --format=directory "${aptopts[@]}" \
    --customize-hook="printf '%-50s %s\n' 'build root as made' \"\$(du -shx \"\$1\" | cut -f 1)\" >>'$report'" \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in $dsc $orig ${dsc%.dsc}.debian.tar.xz /build" \
    --customize-hook="echo \$(date +%s) >'$out/t-build-deps'" \
    --customize-hook='chroot "$1" sh -ec "cd /build && dpkg-source -x *.dsc src >/dev/null && apt-get build-dep -y -q --no-install-recommends ./src"' \
    --customize-hook="printf '%-50s %s\n' 'build root with the Build-Depends' \"\$(du -shx --exclude=build \"\$1\" | cut -f 1)\" >>'$report'" \
    --customize-hook="echo \$(date +%s) >'$out/t-build'" \
    --customize-hook='chroot "$1" sh -ec "cd /build/src && dpkg-buildpackage -us -uc -b -jauto"' \
    --customize-hook="echo \$(date +%s) >'$out/t-build-done'" \
    --customize-hook='sync-out /build '"$out/debs" \
    bookworm "$out/build-root" "${sources[@]}" >"$out/build-root.log" 2>&1 ||
    { tail -n 40 "$out/build-root.log" >&2; echo "packaging/clean-root.sh: the build root failed; see $out/build-root.log" >&2; exit 1; }
end=$(now)
printf '%-50s %5d s\n' "build root: bootstrap" $(($(cat "$out/t-build-deps") - t)) | tee -a "$report"
printf '%-50s %5d s\n' "build root: Build-Depends installed" \
    $(($(cat "$out/t-build") - $(cat "$out/t-build-deps"))) | tee -a "$report"
printf '%-50s %5d s\n' "build root: dpkg-buildpackage -us -uc -b -jauto" \
    $(($(cat "$out/t-build-done") - $(cat "$out/t-build"))) | tee -a "$report"
step "build root in all" "$t"
rm -f "$out"/t-build*
rm -rf "$out/debs/src"
deb=$(ls "$out"/debs/quorvane_*.deb)
datadeb=$(ls "$out"/debs/quorvane-data_*.deb)
size "quorvane .deb" "$deb"
size "quorvane-data .deb" "$datadeb"
size "quorvane-dbgsym .deb" "$out"/debs/quorvane-dbgsym_*.deb
printf '%-50s %s\n' "headless tests in the build root" \
    "$(grep -E '^[0-9]+% tests passed' "$out/build-root.log" | tail -n 1)" | tee -a "$report"
rm -rf "$out/build-root"

# 3. The run root: Essential and apt, then the package with what apt brings for it.
t=$(now)
mmdebstrap --mode=root --variant=apt --format=directory "${aptopts[@]}" \
    --customize-hook="copy-in $deb $datadeb /tmp" \
    --customize-hook="echo \$(date +%s) >'$out/t-install'" \
    --customize-hook='chroot "$1" sh -ec "apt-get install -y -q /tmp/quorvane_*.deb /tmp/quorvane-data_*.deb"' \
    --customize-hook="echo \$(date +%s) >'$out/t-run'" \
    --customize-hook='chroot "$1" sh -ec "mkdir /tmp/empty && cd /tmp/empty && /usr/games/quorvane-capture --at 20 -o frame.png && ls"' \
    --customize-hook="printf '%-50s %s\n' 'run root with quorvane installed' \"\$(du -shx \"\$1\" | cut -f 1)\" >>'$report'" \
    --customize-hook="printf '%-50s %s\n' 'packages in the run root' \"\$(chroot \"\$1\" dpkg-query -W -f '.\n' | wc -l)\" >>'$report'" \
    --customize-hook="copy-out /tmp/empty/frame.png $out" \
    --customize-hook='chroot "$1" sh -ec "apt-get purge -y -q quorvane quorvane-data && for f in /usr/games/quorvane /usr/games/quorvane-capture /usr/share/quorvane /usr/share/doc/quorvane /usr/share/doc/quorvane-data /usr/share/man/man6/quorvane.6.gz; do test ! -e \$f; done"' \
    bookworm "$out/run-root" "${sources[@]}" >"$out/run-root.log" 2>&1 ||
    { tail -n 40 "$out/run-root.log" >&2; echo "packaging/clean-root.sh: the run root failed; see $out/run-root.log" >&2; exit 1; }
printf '%-50s %5d s\n' "run root: bootstrap" $(($(cat "$out/t-install") - t)) | tee -a "$report"
printf '%-50s %5d s\n' "run root: apt-get install the .deb" \
    $(($(cat "$out/t-run") - $(cat "$out/t-install"))) | tee -a "$report"
step "run root in all" "$t"
rm -f "$out"/t-install "$out"/t-run
rm -rf "$out/run-root"
[[ -s "$out/frame.png" ]] || { echo "packaging/clean-root.sh: no frame drawn" >&2; exit 1; }
size "frame.png from quorvane-capture --at 20" "$out/frame.png"

# 4. piuparts: install, remove and purge in a minimal root, each step checked for files left
# behind or changed. GTK brings dbus-user-session, which brings systemd, whose tmpfiles make
# these folders when it is set up; purging systemd leaves them, whatever brought it.
t=$(now)
mmdebstrap --mode=root --variant=minbase --format=tar "${aptopts[@]}" \
    bookworm "$out/piuparts-base.tar" "${sources[@]}" >"$out/piuparts-base.log" 2>&1 ||
    { tail -n 40 "$out/piuparts-base.log" >&2; echo "packaging/clean-root.sh: the piuparts root failed; see $out/piuparts-base.log" >&2; exit 1; }
gzip -1 "$out/piuparts-base.tar"
step "piuparts root: bootstrap" "$t"
t=$(now)
piuparts --basetgz="$out/piuparts-base.tar.gz" --distribution=bookworm --keep-sources-list \
    --no-check-valid-until --no-upgrade-test \
    --ignore-regex='^/root/\.ssh/$' --ignore-regex='^/var/(cache|lib|log)/private/$' \
    --ignore-regex='^/var/lib/systemd/(coredump|pstore)/$' \
    "$deb" "$datadeb" >"$out/piuparts.log" 2>&1 ||
    { tail -n 40 "$out/piuparts.log" >&2; echo "packaging/clean-root.sh: piuparts failed; see $out/piuparts.log" >&2; exit 1; }
rm -f "$out/piuparts-base.tar.gz"
step "piuparts: install, remove, purge" "$t"
grep -E ' INFO: PASS: ' "$out/piuparts.log" | sed 's/^.* INFO: /piuparts: /' | tee -a "$report"
# 5. A cross build for arm64 as Debian's cross toolchain makes one: a build root with both
# architectures, the cross compiler and the Build-Depends for arm64 with the cross profile
# (which brings the build machine's libraries for the generators), then dpkg-buildpackage -a
# arm64 -Pcross,nocheck. The generators run on the build machine, so the data package is the
# native build's, byte for byte.
mkdir -p "$out/cross"
t=$(now)
mmdebstrap --mode=root --variant=buildd --architectures=amd64,arm64 --format=directory "${aptopts[@]}" \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in $dsc $orig ${dsc%.dsc}.debian.tar.xz /build" \
    --customize-hook='chroot "$1" sh -ec "cd /build && dpkg-source -x *.dsc src >/dev/null && apt-get install -y -q --no-install-recommends crossbuild-essential-arm64 && apt-get build-dep -y -q --no-install-recommends -a arm64 -P cross,nocheck ./src"' \
    --customize-hook="echo \$(date +%s) >'$out/t-cross'" \
    --customize-hook='chroot "$1" sh -ec "cd /build/src && dpkg-buildpackage -us -uc -b -a arm64 -Pcross,nocheck -jauto"' \
    --customize-hook='sync-out /build '"$out/cross" \
    bookworm "$out/cross-root" "${sources[@]}" >"$out/cross-root.log" 2>&1 ||
    { tail -n 40 "$out/cross-root.log" >&2; echo "packaging/clean-root.sh: the arm64 cross build failed; see $out/cross-root.log" >&2; exit 1; }
printf '%-50s %5d s\n' "cross root: dpkg-buildpackage -a arm64 -Pcross,nocheck" \
    $(($(now) - $(cat "$out/t-cross"))) | tee -a "$report"
step "cross root in all" "$t"
rm -rf "$out/cross-root" "$out/cross/src" "$out/t-cross"
crossdeb=$(ls "$out"/cross/quorvane_*_arm64.deb)
[[ $(dpkg-deb --field "$crossdeb" Architecture) == arm64 ]] ||
    { echo "packaging/clean-root.sh: $crossdeb is not for arm64" >&2; exit 1; }
mkdir "$out/cross/unpacked"
dpkg-deb -x "$crossdeb" "$out/cross/unpacked"
file -b "$out/cross/unpacked/usr/games/quorvane" | grep -q 'ARM aarch64' ||
    { echo "packaging/clean-root.sh: the cross-built quorvane is not an arm64 program" >&2; exit 1; }
rm -rf "$out/cross/unpacked"
size "quorvane .deb for arm64" "$crossdeb"
cmp "$datadeb" "$out"/cross/quorvane-data_*_all.deb ||
    { echo "packaging/clean-root.sh: the cross build's quorvane-data differs from the native build's" >&2; exit 1; }
echo "quorvane-data of the cross build: the native build's, byte for byte" | tee -a "$report"
echo "clean-root proof passed: $out/report.txt"
