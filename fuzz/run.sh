#!/usr/bin/env bash
# Fuzzes the PNG, JPEG and .rad loaders in turn, MINUTES each (default 10), at low priority,
# under AddressSanitizer and UndefinedBehaviorSanitizer, with libpng and libjpeg-turbo built
# from their Debian sources with the same instrumentation (fuzz/build-libs.sh). Crashing
# inputs land in BUILD/artifacts; the grown corpora stay in BUILD/found between runs. Ends
# with a table (executions, edges reached from the seeds and at the end, findings) and the
# line and branch coverage of Image.cpp over the PNG and JPEG corpora.
# Usage: fuzz/run.sh [MINUTES [BUILD]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-10}"
build="${2:-$root/build-fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

"$root/fuzz/build-libs.sh" "$build/libs"
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DQUORVANE_FUZZ_LIBS="$build/libs" >/dev/null
cmake --build "$build" -j2 >/dev/null
"$root/fuzz/make-corpus.sh" "$build/corpus" "$build"
mkdir -p "$build/artifacts" "$build/logs"

table=()
for kind in png jpeg rad; do
    fuzzer="$build/${kind}_fuzzer"
    dict=()
    [[ $kind == rad ]] && fuzzer="$build/rad_fuzz" || dict=(-dict="$root/fuzz/image.dict")
    mkdir -p "$build/found/$kind"
    log="$build/logs/$kind.log"
    echo "fuzzing $kind for $minutes min (log: $log)"
    # Sizes up to 16384 x 16384 are legal, so a single picture may need about 1.5 GiB.
    nice -n 10 "$fuzzer" "${dict[@]}" -max_total_time=$((minutes * 60)) -rss_limit_mb=4096 \
        -malloc_limit_mb=4096 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$kind-" "$build/found/$kind" "$build/corpus/$kind" \
        >"$log" 2>&1 || true
    inited=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    final=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    runs=$(grep -o 'number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    findings=$(find "$build/artifacts" -name "$kind-*" | wc -l)
    table+=("$(printf '%-5s %7s %12s %14s %11s %9s' "$kind" "$minutes" "$runs" "$inited" "$final" "$findings")")
done

# Line and branch coverage of the picture loader over everything both corpora hold now.
export LLVM_PROFILE_FILE="$build/logs/image-%p.profraw"
rm -f "$build"/logs/image-*.profraw
"$build/png_fuzzer_coverage" -runs=0 "$build/found/png" "$build/corpus/png" >/dev/null 2>&1
"$build/jpeg_fuzzer_coverage" -runs=0 "$build/found/jpeg" "$build/corpus/jpeg" >/dev/null 2>&1
llvm-profdata merge -sparse "$build"/logs/image-*.profraw -o "$build/logs/image.profdata"
llvm-cov report "$build/png_fuzzer_coverage" -object "$build/jpeg_fuzzer_coverage" \
    -instr-profile="$build/logs/image.profdata" "$root/src/image/Image.cpp" \
    >"$build/logs/image-coverage.txt"

echo
printf '%-5s %7s %12s %14s %11s %9s\n' target minutes executions "edges (seeds)" "edges (end)" findings
printf '%s\n' "${table[@]}"
echo
cat "$build/logs/image-coverage.txt"
