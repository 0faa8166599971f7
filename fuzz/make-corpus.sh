#!/usr/bin/env bash
# Writes the seed corpora into FOLDER (default fuzz/corpus, the kept corpora that are
# committed and that fuzz/run.sh replays and fuzzes from): FOLDER/png, FOLDER/jpeg, FOLDER/ogg,
# FOLDER/capture-options and FOLDER/player-options from the seed tool (built into BUILD,
# default build-fuzz), FOLDER/rad from make_rad_corpus.sh. Inputs that once found a fault are
# kept beside the seeds under names of their own (found-*), and stay.
# Usage: fuzz/make-corpus.sh [FOLDER [BUILD]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/fuzz/corpus}"
build="${2:-$root/build-fuzz}"
"$root/tools/deps.sh" building fuzzing
[[ -f "$build/CMakeCache.txt" ]] || CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j2 --target make_seeds >/dev/null
kinds=(png jpeg ogg capture-options player-options rad)
for kind in "${kinds[@]}"; do
    mkdir -p "$corpus/$kind"
    find "$corpus/$kind" -type f ! -name 'found-*' -delete
done
"$build/make_seeds" "$corpus"
"$root/fuzz/make_rad_corpus.sh" "$corpus/rad"
for kind in "${kinds[@]}"; do echo "seeds: $(ls "$corpus/$kind" | wc -l) in $corpus/$kind"; done
