#!/usr/bin/env bash
# Proof that the data is the same on every architecture: the mesh and picture tests built for
# s390x (big-endian) with Debian's cross compiler and run under qemu-user, reading the data that
# the build machine's generators made (as a cross build of the package does), beside the readers'
# own small fixtures. Everything happens in a minimal Debian 12 root (mmdebstrap, buildd variant,
# amd64 and s390x) from the package archive this machine's apt uses; this machine keeps only
# OUT: the ctest log and OUT/report.txt. Not part of `make test`: it downloads some hundred
# megabytes and cross-builds the programs. Run as root.
#   packaging/big-endian.sh [OUT]        (default: build/big-endian)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/big-endian}
[[ $(id -u) -eq 0 ]] || { echo "packaging/big-endian.sh: run as root (mmdebstrap --mode=root)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
report=$out/report.txt
: >"$report"

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && -s "$f" ]] && sources+=("$f")
done
[[ ${#sources[@]} -gt 0 ]] || { echo "packaging/big-endian.sh: no apt sources on this machine" >&2; exit 1; }
aptopts=()
while read -r line; do
    [[ -n "$line" ]] && aptopts+=(--aptopt="$line")
done < <(apt-config dump Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy \
    Acquire::https::Proxy | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ')
now() { date +%s; }
echo "big-endian proof, $(date -u '+%F %T UTC'), $(nproc) cores" | tee -a "$report"

# The source package, unpacked in the root as a distribution's build would.
dsc=$("$root/packaging/build-deb.sh" "$out/source" --source-only)
orig=$(ls "$(dirname "$dsc")"/quorvane_*.orig.tar.xz)

# In the root: the build machine's generators, then the s390x tree that runs them for its data
# and builds the tests, run by ctest through qemu-s390x. The GL drawing tests are left out (no
# GPU driver is emulated); the rest of each test file runs.
cat >"$out/inside.sh" <<'EOF'
set -eu
cd /build
dpkg-source -x quorvane_*.dsc src >/dev/null
cmake -S src -B generators -DCMAKE_BUILD_TYPE=Release -DQUORVANE_GENERATORS_ONLY=ON >/dev/null
cmake --build generators --target generators --parallel "$(nproc)" >/dev/null
cmake -S src -B s390x -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=s390x \
    -DCMAKE_C_COMPILER=s390x-linux-gnu-gcc -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++ \
    -DPKG_CONFIG_EXECUTABLE=/usr/bin/s390x-linux-gnu-pkg-config \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/qemu-s390x \
    -DQUORVANE_TESTS=ON -DQUORVANE_HEADLESS_TESTS_ONLY=ON \
    -DQUORVANE_BUILD_MACHINE_GENERATORS=/build/generators/generators.cmake >/dev/null
cmake --build s390x --parallel "$(nproc)" --target mesh_test image_test pictures_test radgen_test >/dev/null
file s390x/tests/mesh_test | sed 's/, BuildID.*//'
cd s390x
ctest --output-on-failure --parallel "$(nproc)" \
    -R '^(RadMeshLoader|MeshCamera|MeshEffectPaths|Files/GeneratedMesh|[A-Za-z]*/?LoaderTest|Loader|Flip|Pictures)\.' \
    -E '^Pictures\.(AnotherRunWritesTheSameBytes|MissingFontFailsCreditsOnlyWithAClearMessage|UnwritableFolderIsReported|BadArgumentsAreRefusedInOneLine)$'
EOF

# Both architectures' copies of a Multi-Arch: same library must be of one version, and the
# security archive may have no s390x packages at all: the root takes the release's own.
t=$(now)
mmdebstrap --mode=root --variant=buildd --architectures=amd64,s390x --format=directory "${aptopts[@]}" \
    --aptopt='APT::Default-Release "bookworm"' \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in $dsc $orig ${dsc%.dsc}.debian.tar.xz $out/inside.sh /build" \
    --customize-hook='chroot "$1" sh -ec "cd /build && dpkg-source -x *.dsc deps >/dev/null && apt-get install -y -q --no-install-recommends crossbuild-essential-s390x qemu-user file libgtest-dev:s390x && apt-get build-dep -y -q --no-install-recommends -a s390x -P cross,nocheck ./deps && rm -rf deps"' \
    --customize-hook="echo \$(date +%s) >'$out/t-build'" \
    --customize-hook='chroot "$1" sh -e /build/inside.sh >'"$out/ctest.log"' 2>&1' \
    bookworm "$out/root" "${sources[@]}" >"$out/root.log" 2>&1 || {
    if grep -qE '^[0-9]+% tests passed' "$out/ctest.log" 2>/dev/null; then
        grep -E '^[0-9]+% tests passed|^[[:space:]]+[0-9]+ - ' "$out/ctest.log" | sed 's/  #.*//' >&2
    else
        tail -n 40 "$out/ctest.log" "$out/root.log" 2>/dev/null >&2
    fi
    echo "packaging/big-endian.sh: failed; see $out/ctest.log and $out/root.log" >&2
    exit 1
}
printf '%-40s %5d s\n' "root with the s390x libraries" $(($(cat "$out/t-build") - t)) | tee -a "$report"
printf '%-40s %5d s\n' "cross build and tests under qemu" $(($(now) - $(cat "$out/t-build"))) | tee -a "$report"
rm -rf "$out/root" "$out/source" "$out/t-build"
grep -m 1 " ELF " "$out/ctest.log" | tee -a "$report"
grep -E '^[0-9]+% tests passed' "$out/ctest.log" | tee -a "$report"
echo "big-endian proof passed: $out/report.txt"
