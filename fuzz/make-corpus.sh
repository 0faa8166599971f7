#!/usr/bin/env bash
# Writes the seed corpora into FOLDER (default BUILD/corpus): FOLDER/png and FOLDER/jpeg from
# the seed tool (built into BUILD, default build-fuzz), FOLDER/rad from make_rad_corpus.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$root/build-fuzz}"
corpus="${1:-$build/corpus}"
"$root/tools/deps.sh" building fuzzing
[[ -f "$build/CMakeCache.txt" ]] || CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j2 --target make_seeds >/dev/null
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/make_seeds" "$corpus"
"$root/fuzz/make_rad_corpus.sh" "$corpus/rad"
for kind in png jpeg rad; do echo "seeds: $(ls "$corpus/$kind" | wc -l) in $corpus/$kind"; done
