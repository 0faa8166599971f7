#!/usr/bin/env bash
# `make sanitize`, after the build: every test of the AddressSanitizer and
# UndefinedBehaviorSanitizer build in BUILD (default build-sanitize), then the whole timeline
# drawn by the capture tool at 5 frames a second. Any finding fails the run; leaks are
# reported except those of the system libraries in tools/sanitize.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-sanitize}"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize.supp:print_suppressions=0"
# SDL unloads Mesa's EGL library, its GL dispatch and its software driver before the process
# ends, so their few leaked bytes would show up from "<unknown module>" where no suppression
# can name them: keeping them loaded lets tools/sanitize.supp match them by library.
mesa="libglapi.so.0 libEGL_mesa.so.0"
for driver in /usr/lib/*/dri/swrast_dri.so; do [[ -f "$driver" ]] && mesa+=" $driver"; done
export LD_PRELOAD="$mesa${LD_PRELOAD:+ $LD_PRELOAD}"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
./quorvane-capture --bench --fps 5 --size 320x240
