#!/usr/bin/env bash
# Soak (not part of `make test`; about 15 minutes on 2 cores):
#  1. CYCLES (default 100) runs of the player under Xvfb with openbox: the dialog, Enter, the
#     piece's window, Esc. Every run must end with 0; the player's resident memory just before
#     Esc is printed for the first and the last run.
#  2. The whole piece played ROUNDS (default 5) times in one player process, Home pressed a
#     moment before each round's end; the resident memory at the end of the last round within
#     1 % of the first. (About 2.4 minutes a round.)
#  3. ROUNDS builds and teardowns of the effects in one context (bench/soak_rounds), the same
#     1 % rule.
# Usage: tools/soak.sh [CYCLES [ROUNDS]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cycles="${1:-100}"
rounds="${2:-5}"
build="$root/build"
make -C "$root" build >/dev/null
cmake --build "$build" --target soak_rounds >/dev/null

work="$(mktemp -d /tmp/quorvane-soak-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run"
ln -s "$build/data" "$work/run/data"

display=":$((200 + $$ % 500))"
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The first visible window titled like the piece with the given size, waited for.
window() {
    local want="$1" deadline=$((SECONDS + 120)) id
    while ((SECONDS < deadline)); do
        for id in $(xdotool search --onlyvisible --name '^q u o r v a n e$' 2>/dev/null); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $want"; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

failed=0
first_rss="" last_rss=""
start=$SECONDS
for i in $(seq "$cycles"); do
    (cd "$work/run" && SDL_AUDIODRIVER=dummy NO_AT_BRIDGE=1 exec "$build/quorvane") \
        2>"$work/stderr" &
    player=$!
    code=0
    if dialog=$(window 353x96); then
        xdotool windowactivate --sync "$dialog" key Return
        if demo=$(window 640x480); then
            rss=$(awk '/VmRSS/ {print $2}' "/proc/$player/status")
            [[ -z "$first_rss" ]] && first_rss=$rss
            last_rss=$rss
            xdotool windowactivate --sync "$demo" key Escape
        else
            kill "$player"
        fi
    else
        kill "$player"
    fi
    wait "$player" || code=$?
    if ((code != 0)) || [[ -s "$work/stderr" ]]; then
        failed=$((failed + 1))
        echo "cycle $i: exit $code: $(head -c 300 "$work/stderr")"
    fi
    if ((i % 10 == 0)); then
        echo "$i cycles, $failed failed, $((SECONDS - start)) s, resident at Esc ${last_rss} KiB"
    fi
done
echo "start/Esc: $((cycles - failed)) of $cycles ended with 0 and said nothing, in $((SECONDS - start)) s;" \
    "resident at Esc: first ${first_rss} KiB, last ${last_rss} KiB"

# One process, the piece played again and again with Home.
(cd "$work/run" && SDL_AUDIODRIVER=dummy NO_AT_BRIDGE=1 exec "$build/quorvane" --windowed \
    --size 640x480) 2>"$work/stderr" &
player=$!
rounds_ok=1
if demo=$(window 640x480); then
    round_rss=()
    for r in $(seq "$rounds"); do
        # A round's resident memory is its lowest over the last ten seconds: a single reading
        # can fall on a scene's peak of driver buffers, MBs above the rest of the round.
        sleep 129
        low=""
        for _ in $(seq 10); do
            rss=$(awk '/VmRSS/ {print $2}' "/proc/$player/status")
            [[ -z "$low" || "$rss" -lt "$low" ]] && low=$rss
            sleep 1
        done
        round_rss+=("$low")
        echo "round $r: resident ${round_rss[-1]} KiB"
        xdotool windowactivate --sync "$demo" key Home
    done
    xdotool windowactivate --sync "$demo" key Escape
    wait "$player" || rounds_ok=0
    first=${round_rss[0]} last=${round_rss[-1]}
    echo "one process, $rounds rounds: first ${first} KiB, last ${last} KiB" \
        "($(awk -v a="$first" -v b="$last" 'BEGIN { printf "%+.2f", (b - a) * 100 / a }') %)"
    awk -v a="$first" -v b="$last" 'BEGIN { exit !(b <= a * 1.01) }' || rounds_ok=0
else
    kill "$player"
    rounds_ok=0
fi

cd "$build"
status=0
time bench/soak_rounds --rounds "$rounds" || status=$?
((failed == 0 && rounds_ok == 1 && status == 0))
