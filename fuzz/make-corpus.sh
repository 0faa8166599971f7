#!/usr/bin/env bash
# Builds the fuzz project (clang) into BUILD (default build-fuzz) and writes the seed corpus
# into FOLDER (default BUILD/corpus).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$root/build-fuzz}"
corpus="${1:-$build/corpus}"
"$root/tools/deps.sh" building fuzzing
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j2 --target image_fuzzer make_seeds >/dev/null
mkdir -p "$corpus"
"$build/make_seeds" "$corpus"
echo "seed corpus: $(ls "$corpus" | wc -l) files in $corpus"
