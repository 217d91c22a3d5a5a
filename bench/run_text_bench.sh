#!/usr/bin/env bash
# Builds the text benchmarks in Release, runs them and the pyahocorasick reference on the same
# corpus in one go, and prints the ratios against the goals.
#   bench/run_text_bench.sh [build dir]      (default: build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-release}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-textbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target TextBench >/dev/null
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

/usr/bin/python3 - "$WORK/ref1.json" "$WORK/ref2.json" "$WORK/qv.json" <<'PY'
import json
import sys

first, second = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
ref = {k: min(first[k], second[k]) for k in first}
runs = json.load(open(sys.argv[3]))["benchmarks"]


def best(name, field="best_ms"):
    values = [b[field] for b in runs
              if b.get("run_type") == "iteration" and b["name"].startswith(name)]
    if not values:
        raise SystemExit("no result for " + name)
    return min(values)


def counter(name, key):
    return best(name, key)


rows = [
    ("Build, 20 000 words", best("BM_Build/20000"), ref["build_ms_20000"], 1.0),
    ("FindWholeWords, 20 000 words, 5 M", best("BM_FindWholeWords/20000"),
     ref["iter_ms_20000"], 0.25),
    ("ConvertToHtml, 20 000 words, 5 M", best("BM_ConvertToHtml/20000"),
     ref["iter_ms_20000"], 0.5),
    ("Search tables bytes/word, 20 000", counter("BM_Memory/20000", "table_bytes_per_word"),
     ref["bytes_per_word_20000"], 1.0),
    ("Whole trie bytes/word, 20 000", counter("BM_Memory/20000", "bytes_per_word"),
     ref["bytes_per_word_20000"], None),
    ("FindWholeWords 50 M / 5 M", best("BM_FindWholeWords50M"),
     best("BM_FindWholeWords/20000"), 11.0),
    ("ConvertToHtml 50 M / 5 M", best("BM_ConvertToHtml50M"),
     best("BM_ConvertToHtml/20000"), None),
]
print()
print("%-38s %12s %12s %8s %6s  %s" % ("measure", "quorvel", "reference", "ratio", "goal", ""))
failed = False
for name, ours, theirs, goal in rows:
    ratio = ours / theirs
    verdict = "" if goal is None else ("ok" if ratio <= goal else "MISSED")
    failed = failed or verdict == "MISSED"
    print("%-38s %12.2f %12.2f %8.3f %6s  %s" % (name, ours, theirs, ratio,
                                                "-" if goal is None else "%.2f" % goal, verdict))
print()
print("Times in ms, the fastest single run on both sides; sizes in bytes per word. Reference: "
      "pyahocorasick build, iteration over every match, get_stats()['total_size'].")
print("5000 words: Build %.2f / %.2f ms, FindWholeWords %.2f ms, ConvertToHtml %.2f ms, "
      "iteration %.2f ms." % (best("BM_Build/5000"), ref["build_ms_5000"],
                             best("BM_FindWholeWords/5000"), best("BM_ConvertToHtml/5000"),
                             ref["iter_ms_5000"]))
sys.exit(1 if failed else 0)
PY
