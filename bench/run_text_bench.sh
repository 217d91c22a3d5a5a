#!/usr/bin/env bash
# Builds the text benchmarks in Release, runs them and the pyahocorasick reference on the same
# corpus in one go, and prints the ratios against the goals.
#   bench/run_text_bench.sh [build dir]      (default: build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-release}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-textbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [ -z "${BENCH_BUILT:-}" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target TextBench >/dev/null
fi
BENCH="$BUILD/bench/TextBench"

"$BENCH" --write-corpus "$WORK/corpus"
# The machine is shared and noisy: the reference runs before and after ours, and the faster
# figure of the two counts.
echo "Reference (pyahocorasick) ..."
/usr/bin/python3 bench/pyahocorasick_ref.py "$WORK/corpus" 5 >"$WORK/ref1.json"
echo "Quorvel ..."
"$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=false \
    --benchmark_format=json --benchmark_out="$WORK/qv.json" --benchmark_out_format=json \
    >/dev/null
echo "Reference again ..."
/usr/bin/python3 bench/pyahocorasick_ref.py "$WORK/corpus" 5 >"$WORK/ref2.json"

# Kept for scripts/bench.sh's one table when TEXT_BENCH_OUT names a folder.
if [ -n "${TEXT_BENCH_OUT:-}" ]; then
    mkdir -p "$TEXT_BENCH_OUT"
    cp "$WORK/ref1.json" "$WORK/ref2.json" "$WORK/qv.json" "$TEXT_BENCH_OUT/"
fi
echo
/usr/bin/python3 bench/bench_table.py --text "$WORK"
