#!/usr/bin/env bash
# `make tsan`, after the build: the tests that run threads of ours under ThreadSanitizer in
# BUILD (default build-tsan): the ray caster's pool (RayCaster, SurfaceEffectTest), the work
# started ahead of a frame (the surfaces' passes and the simulations' steps: TimeModel,
# SequencerGridTest, SequencerTest), and the capture tool, whose tests run the program built
# here with its writer thread, encoder pipe and signals (Capture*, YuvConverter); then the
# whole timeline drawn by the capture tool at 2 frames a second. Any report fails the run, but
# Mesa's own in tools/tsan.supp. One capture test stays out: TSan holds a signal back until the
# thread leaves the call it is in, so a second Ctrl-C that comes while the capture waits for
# its encoder is only handled once the encoder ends, not at once as the test asks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tsan}"
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"
cd "$build"
ctest --output-on-failure -j "$(nproc)" \
    -R '^(RayCaster|SurfaceEffectTest|TimeModel|SequencerGridTest|SequencerTest|Capture[A-Za-z]*|YuvConverter)\.' \
    -E '^CaptureStopTest\.ASecondCtrlCStopsAtOnceAndKeepsTheEarlierFile$'
./quorvane-capture --bench --fps 2 --size 320x240 >/dev/null
