#!/usr/bin/env bash
# Builds view_bench in Release and measures the text view against the same page loaded plainly,
# each scenario in a fresh process with private HOME/XDG_CONFIG_HOME/TMPDIR, under an Xvfb of its
# own, the word list served over HTTP on 127.0.0.1. Ours and plain alternate (the machine is
# shared and noisy); the table shows medians and the verdict per goal.
#   bench/run_view_bench.sh [build dir]          (default: build-rel)
# Environment: REPS (5; REPS_5MB, 3, for the 5 MB text), SIZES ("10kb 1mb 5mb"), CAP_S (120: a
# load is given up after this many seconds, its figure then a lower bound), CAP_MB (8000: the
# browser processes are killed past this much memory), VIEW_BENCH_DISPLAY (first display number
# to try, 21), INFLECTED (1: "Bøjede former" on in every scenario's settings).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-rel}
REPS=${REPS:-5}
REPS_5MB=${REPS_5MB:-3}
SIZES=${SIZES:-"10kb 1mb 5mb"}
CAP_S=${CAP_S:-120}
CAP_MB=${CAP_MB:-8000}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-viewbench.XXXXXX")
XVFB_PID=""
HTTP_PID=""
cleanup() {
    [ -n "$HTTP_PID" ] && kill "$HTTP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "${BENCH_BUILT:-}" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target view_bench >/dev/null
fi
BENCH="$BUILD/bench/view_bench"

# A display of our own: the first free number from VIEW_BENCH_DISPLAY on.
DISPLAY_NUMBER=${VIEW_BENCH_DISPLAY:-21}
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
    sleep 0.1
done
export DISPLAY=":$DISPLAY_NUMBER"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

# The word list over real HTTP, on a port the system picks.
"$BENCH" --write-words "$WORK/server"
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$WORK/server" 0 \
    >"$WORK/http.log" 2>&1 &
HTTP_PID=$!
PORT=""
for _ in $(seq 50); do
    PORT=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$WORK/http.log" | head -n1)
    [ -n "$PORT" ] && break
    sleep 0.1
done
[ -n "$PORT" ] || { echo "the HTTP server did not start" >&2; exit 1; }
SERVER="http://127.0.0.1:$PORT"

RESULTS="$WORK/results.txt"
: >"$RESULTS"
run() {  # mode size
    local home
    home=$(mktemp -d "$WORK/run.XXXXXX")
    mkdir -p "$home/home" "$home/config/.quorvel" "$home/tmp"
    [ "${INFLECTED:-0}" = 1 ] && printf '[SETTINGS]\nInflectedForms=1\n' >"$home/config/.quorvel/quorvel.ini"
    echo "  $1 $2 ..." >&2
    HOME="$home/home" XDG_CONFIG_HOME="$home/config" TMPDIR="$home/tmp" \
        "$BENCH" "$1" "$2" "$SERVER" "$CAP_S" "$CAP_MB" 2>"$home/stderr.log" | tee -a "$RESULTS" \
        || echo "mode=$1 size=$2 ok=0 error=exit_status" >>"$RESULTS"
    rm -rf "$home"
}
for size in $SIZES; do
    "$BENCH" split "$size" | tee -a "$RESULTS"
    reps=$REPS
    [ "$size" = 5mb ] && reps=$REPS_5MB
    for rep in $(seq "$reps"); do
        if [ $((rep % 2)) -eq 1 ]; then
            run ours "$size"
            run plain "$size"
        else
            run plain "$size"
            run ours "$size"
        fi
    done
done

cp "$RESULTS" "${VIEW_BENCH_RESULTS:-$BUILD/view_bench_results.txt}"
/usr/bin/python3 bench/view_bench_table.py "$RESULTS" "$CAP_MB"
