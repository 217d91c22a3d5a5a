#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a given time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 600 s each; all of fuzz/*.cpp)
# Each run starts from the committed seeds (fuzz/corpus/<target>) and the corpus grown by earlier
# runs; a finding is kept as $OUT/<target>/crash-* (OUT defaults to build-fuzz/findings) and ends
# that target's run. Once fixed, copy it to tests/fuzz/regressions/<target>/: the ordinary test
# run replays every file there. Exits non-zero when any target found something. More libFuzzer
# options may be given in FUZZ_ARGS (e.g. FUZZ_ARGS=-max_len=1024).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QUORVEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
OUT=${OUT:-$BUILD/findings}
RUN_SECONDS=${1:-600}
shift || true
if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for f in fuzz/*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

scripts/deps.sh

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_COMPILER=clang-14 -DQUORVEL_FUZZ=ON -DQUORVEL_WERROR=ON -DQUORVEL_BUILD_TESTS=OFF \
  -DQUORVEL_BUILD_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
found=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t" "$OUT/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "== $t: ${RUN_SECONDS} s"
  if ! "$BUILD/fuzz/fuzz_$t" -max_total_time="$RUN_SECONDS" -print_final_stats=1 \
      -artifact_prefix="$OUT/$t/" "${dict[@]}" ${FUZZ_ARGS:-} "$BUILD/corpus/$t" "fuzz/corpus/$t" \
      2>"$OUT/$t.log"; then
    found+=("$t")
  fi
  grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb)|cov:.*ft:" \
    "$OUT/$t.log" | tail -4 || true
done

if [ ${#found[@]} -gt 0 ]; then
  echo "Findings in: ${found[*]} (see $OUT/<target>/ and $OUT/<target>.log)" >&2
  exit 1
fi
echo "No findings."
