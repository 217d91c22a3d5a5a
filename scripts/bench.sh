#!/usr/bin/env bash
# Measures the whole program as a user feels it, each figure beside its reference from the same
# run (the machines are shared and noisy), and prints one table: figure, ours, reference, ratio,
# goal, met. Builds Release once; runs under an Xvfb of its own with SDL's disk audio.
#   scripts/bench.sh [build dir]        (default: build-bench)
# Environment: RUNS (player and start-up runs per side, 5), REPS / REPS_5MB / CAP_S (text view:
# runs per size, 3 / 2, and the seconds a load is given before it counts as a lower bound, 30),
# BENCH_PORT (the sample server's port the program is built for, 8652), BENCH_OUT (a folder that
# keeps the raw results).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-bench}
RUNS=${RUNS:-5}
PORT=${BENCH_PORT:-8652}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench.XXXXXX")
OUT=${BENCH_OUT:-$WORK/results}
mkdir -p "$OUT"
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

scripts/deps.sh
echo "Building Release in $BUILD ..."
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
    "-DQUORVEL_SERVER_URL=http://127.0.0.1:$PORT" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quorvel TextBench view_bench video_window_bench \
    play_file startup_bench memory_bench BaseFormsBench >/dev/null
export BENCH_BUILT=1

# A display of our own, the first free number from 31 on.
DISPLAY_NUMBER=31
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
    sleep 0.1
done
export DISPLAY=":$DISPLAY_NUMBER" QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

# Start-up: the program against the sample library served where it was built to look, with a
# settings folder of its own, beside a bare Qt window.
echo "Start-up ..."
sample/build_library.sh "$WORK/library" >/dev/null
sample/serve.sh "$PORT" "$WORK/library" >"$WORK/serve.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do
    python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
        "http://127.0.0.1:$PORT/video/velko_video.js" 2>/dev/null && break
    sleep 0.1
done
mkdir -p "$WORK/home" "$WORK/config" "$WORK/tmp"
for i in $(seq "$RUNS"); do
    "$BUILD/bench/startup_bench" 1 "$BUILD/bench/startup_bench" --bare 2>/dev/null |
        sed 's/^/kind=bare /'
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK/tmp" \
        "$BUILD/bench/startup_bench" 1 "$BUILD/src/quorvel" 2>/dev/null | sed 's/^/kind=ours /'
done >"$OUT/startup.txt"

# The idle program's memory over its process tree at the start, with a text shown and after it
# was closed, driven through the X server; with "Bøjede former" switched off as the reference.
echo "Memory ..."
for inflected in on off; do
    mem="$WORK/mem-$inflected"
    mkdir -p "$mem/home" "$mem/config/.quorvel" "$mem/tmp"
    [ "$inflected" = off ] && printf '[SETTINGS]\nInflectedForms=0\n' >"$mem/config/.quorvel/quorvel.ini"
    HOME="$mem/home" XDG_CONFIG_HOME="$mem/config" TMPDIR="$mem/tmp" \
        "$BUILD/bench/memory_bench" 8 sample/eksempel.txt "$BUILD/src/quorvel" 2>/dev/null |
        sed "s/^/inflected=$inflected /" || true
done >"$OUT/memory.txt"

echo "Word search ..."
# A missed goal makes it fail; its figures are in the table all the same.
TEXT_BENCH_OUT="$OUT/text" bench/run_text_bench.sh "$BUILD" >"$WORK/text.log" 2>&1 || true

echo "Text view (takes the longest) ..."
REPS=${REPS:-3} REPS_5MB=${REPS_5MB:-2} CAP_S=${CAP_S:-30} VIEW_BENCH_RESULTS="$OUT/view.txt" \
    VIEW_BENCH_DISPLAY=$((DISPLAY_NUMBER + 1)) bench/run_view_bench.sh "$BUILD" \
    >"$WORK/view.log" 2>&1 || true

# Clicks, a compound's parts and a 20-word sentence, a sign chosen under "Senest sete tegn",
# and memory over 50 sentences in a row (about 9 minutes).
echo "Video window ..."
QUORVEL_BENCH_LIBRARY="$WORK/vw-library" "$BUILD/bench/video_window_bench" \
    --benchmark_format=json --benchmark_out="$OUT/video_window.json" >/dev/null 2>"$WORK/vw.log" ||
    cat "$WORK/vw.log"

# The player against ffplay and against decoding alone, and at half speed and mirrored against
# itself, on clips made here; all take turns, so a slower spell of the machine meets all of them.
echo "Player ..."
TIME_FORMAT="user_s=%U sys_s=%S peak_kb=%M"
for size in 640x480 1920x1080; do
    clip="$WORK/clip$size.mp4"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=30:duration=10" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -c:v libx264 \
        -pix_fmt yuv420p -c:a aac -shortest "$clip"
    for i in $(seq "$RUNS"); do
        /usr/bin/time -f "$TIME_FORMAT" -o "$WORK/time" \
            "$BUILD/bench/play_file" "$clip" >"$WORK/ours.out" 2>/dev/null || true
        echo "clip=$size kind=ours $(cat "$WORK/ours.out") $(tail -n1 "$WORK/time")"
        for variant in "slow --speed 0.5" "mirror --mirror"; do
            set -- $variant
            kind=$1
            shift
            /usr/bin/time -f "$TIME_FORMAT" -o "$WORK/time" \
                "$BUILD/bench/play_file" "$@" "$clip" >"$WORK/ours.out" 2>/dev/null || true
            echo "clip=$size kind=ours-$kind $(cat "$WORK/ours.out") $(tail -n1 "$WORK/time")"
        done
        # ffplay's status line gives its own drop count and picture-to-sound offset.
        status="$OUT/ffplay-$size-$i.log"
        /usr/bin/time -f "$TIME_FORMAT" -o "$WORK/time" \
            ffplay -hide_banner -autoexit -x 490 -y 379 "$clip" >/dev/null 2>"$status" || true
        echo "clip=$size kind=ffplay status=$status $(tail -n1 "$WORK/time")"
        # Decoding alone, with ffmpeg's own choice of threads.
        /usr/bin/time -f "$TIME_FORMAT" -o "$WORK/time" \
            ffmpeg -hide_banner -loglevel error -i "$clip" -f null - || true
        echo "clip=$size kind=floor $(tail -n1 "$WORK/time")"
    done
done >"$OUT/player.txt"

# Base forms with compounds against base forms alone, in turns, on the Danish translations of this
# machine's programs repeated to 5 M units (needs hunspell-da and gettext's msgunfmt).
BASE_FORMS_LOG="$WORK/base_forms.log"
if [ -r /usr/share/hunspell/da_DK.dic ] && command -v msgunfmt >/dev/null; then
    echo "Base forms and compounds ..."
    for mo in /usr/share/locale/da/LC_MESSAGES/*.mo; do
        msgunfmt --no-wrap "$mo" 2>/dev/null || true
    done | sed -n 's/^msgstr "\(.*\)"$/\1/p' >"$WORK/danish.txt"
    QUORVEL_BENCH_DANISH_TEXT="$WORK/danish.txt" "$BUILD/bench/BaseFormsBench" \
        --benchmark_filter='Compounds' --benchmark_format=json \
        --benchmark_out="$OUT/base_forms.json" >"$BASE_FORMS_LOG" 2>&1 || cat "$BASE_FORMS_LOG"
fi

echo
python3 bench/bench_table.py "$OUT"
# Goal: at most 64 MiB at the start and 85 MiB once a text was shown and closed.
echo
echo "Idle memory over the process tree (MiB; reference: \"Bøjede former\" off):"
awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
       printf "  %-7s %-4s %6.1f\n", f["stage"], f["inflected"], f["anon_kib"] / 1024 }' \
    "$OUT/memory.txt"
if [ -s "$OUT/base_forms.json" ]; then
    # Goal: compounds within 1.25 x base forms alone, cold and warm; a 10 KB text within 20 ms.
    python3 - "$OUT/base_forms.json" <<'PY'
import json, sys
print("\nBase forms + compounds against base forms alone (best of each, ms):")
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    print(f"  {b['name']:<40} alone {b['alone_ms']:8.1f}  with compounds {b['compounds_ms']:8.1f}"
          f"  ratio {b['ratio']:.2f} (CPU {b['cpu_ratio']:.2f})")
PY
fi
