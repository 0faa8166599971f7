#!/usr/bin/env bash
# Fuzzes the picture decoders for SECONDS (default 600) at low priority, under AddressSanitizer
# and UndefinedBehaviorSanitizer. Crashing inputs land in BUILD/artifacts; the growing corpus
# is kept in BUILD/found between runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="${2:-$root/build-fuzz}"
"$root/fuzz/make-corpus.sh" "$build/corpus" "$build"
mkdir -p "$build/found" "$build/artifacts"
# Sizes up to 16384 x 16384 are legal, so a single picture may need about 1.5 GiB.
exec nice -n 10 "$build/image_fuzzer" -dict="$root/fuzz/image.dict" -max_total_time="$seconds" \
  -rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/found" "$build/corpus"
