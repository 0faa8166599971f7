#!/usr/bin/env bash
# Fuzzes every outside input in turn, DURATION each (minutes, or seconds written as 30s;
# default 10 minutes), at low priority, under AddressSanitizer and UndefinedBehaviorSanitizer:
# the PNG, JPEG and .rad loaders, the music's readers (OGG), and the command lines of the
# capture and the player. libpng, libjpeg-turbo, libogg and libvorbis are built from their
# Debian sources with the same instrumentation (fuzz/build-libs.sh).
#
# Each target first replays the kept corpus (fuzz/corpus/KIND, committed: the seeds that
# fuzz/make-corpus.sh writes and any input that once found a fault) and what earlier runs found
# (BUILD/found/KIND), then fuzzes from there; the grown corpora stay in BUILD/found between
# runs and crashing inputs land in BUILD/artifacts. Ends with a table (executions, edges
# reached from the corpus and at the end, findings) and the line and branch coverage of
# Image.cpp over the PNG and JPEG corpora; exits with 1 when any target failed its replay or
# found anything, so CI (.ci/run) fails with it.
# Usage: fuzz/run.sh [DURATION [BUILD]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
duration="${1:-10}"
build="${2:-$root/build-fuzz}"
case "$duration" in
    *s) seconds="${duration%s}" ;;
    *) seconds=$((duration * 60)) ;;
esac
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "usage: $0 [MINUTES|SECONDSs [BUILD]]" >&2; exit 2; }
mkdir -p "$build"
build="$(cd "$build" && pwd)"

"$root/tools/deps.sh" building fuzzing
"$root/fuzz/build-libs.sh" "$build/libs"
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DQUORVANE_FUZZ_LIBS="$build/libs" >/dev/null
nice cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build"/artifacts/*
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"

# kind, program, its own options. The option parsers print help and refusals: their output is
# closed (libFuzzer's own reports still come).
targets=(
    "png png_fuzzer -dict=$root/fuzz/image.dict"
    "jpeg jpeg_fuzzer -dict=$root/fuzz/image.dict"
    "rad rad_fuzz"
    "ogg ogg_fuzzer"
    "capture-options capture_options_fuzzer -close_fd_mask=3"
    "player-options player_options_fuzzer -close_fd_mask=3"
)
table=()
failed=0
for target in "${targets[@]}"; do
    read -r kind program options <<<"$target"
    fuzzer="$build/$program"
    kept="$root/fuzz/corpus/$kind"
    found="$build/found/$kind"
    mkdir -p "$found"
    log="$build/logs/$kind.log"
    # Sizes up to 16384 x 16384 are legal, so a single picture may need about 1.5 GiB.
    common=(-rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=20
            -artifact_prefix="$build/artifacts/$kind-")
    # shellcheck disable=SC2086 # the options are words
    if ! "$fuzzer" $options "${common[@]}" -runs=0 "$found" "$kept" >"$build/logs/$kind-replay.log" 2>&1; then
        echo "$kind: the kept corpus fails (log: $build/logs/$kind-replay.log)"
        failed=1
    fi
    echo "fuzzing $kind for $seconds s (log: $log)"
    # shellcheck disable=SC2086
    nice -n 10 "$fuzzer" $options "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$found" "$kept" >"$log" 2>&1 || true
    inited=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    final=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    runs=$(grep -o 'number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    findings=$(find "$build/artifacts" -name "$kind-*" | wc -l)
    [[ "$findings" -eq 0 ]] || failed=1
    table+=("$(printf '%-16s %8s %12s %14s %11s %9s' "$kind" "$seconds" "$runs" "$inited" "$final" "$findings")")
done

# Line and branch coverage of the picture loader over everything both corpora hold now.
export LLVM_PROFILE_FILE="$build/logs/image-%p.profraw"
rm -f "$build"/logs/image-*.profraw
"$build/png_fuzzer_coverage" -runs=0 "$build/found/png" "$root/fuzz/corpus/png" >/dev/null 2>&1
"$build/jpeg_fuzzer_coverage" -runs=0 "$build/found/jpeg" "$root/fuzz/corpus/jpeg" >/dev/null 2>&1
llvm-profdata merge -sparse "$build"/logs/image-*.profraw -o "$build/logs/image.profdata"
llvm-cov report "$build/png_fuzzer_coverage" -object "$build/jpeg_fuzzer_coverage" \
    -instr-profile="$build/logs/image.profdata" "$root/src/image/Image.cpp" \
    >"$build/logs/image-coverage.txt"

echo
printf '%-16s %8s %12s %14s %11s %9s\n' target seconds executions "edges (corpus)" "edges (end)" findings
printf '%s\n' "${table[@]}"
echo
cat "$build/logs/image-coverage.txt"
if [[ "$failed" -ne 0 ]]; then
    echo "fuzzing found faults: the inputs are in $build/artifacts" >&2
    exit 1
fi
