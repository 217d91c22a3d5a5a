#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under Xvfb when there is no display);
# then the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the tests of
# the concurrent pieces under ThreadSanitizer, each in its own build folder.
# QUORVEL_SANITIZERS=0 runs the plain suite only. Arguments go to every ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QUORVEL_BUILD_DIR:-$ROOT/build}
SANITIZERS=${QUORVEL_SANITIZERS:-1}

scripts/deps.sh

XVFB_PID=""
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and reports it: no race with other X servers. Without
  # -noreset it resets whenever its last client leaves, and a test that connects just then fails.
  DISPFILE=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$DISPFILE" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$DISPFILE" ] && break
    sleep 0.1
  done
  [ -s "$DISPFILE" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$DISPFILE")"
  rm -f "$DISPFILE"
fi
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

# suite NAME FOLDER CMAKE-ARGS... -- CTEST-ARGS...
suite() {
  local name=$1 dir=$2 start=$SECONDS
  shift 2
  local cmake_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "== $name: build ($dir)"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON "${cmake_args[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  echo "== $name: tests"
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "$@")
  echo "== $name: $((SECONDS - start)) s"
}

suite "plain" "$BUILD" -- "$@"
if [ "$SANITIZERS" != 0 ]; then
  suite "AddressSanitizer + UndefinedBehaviorSanitizer" "$ROOT/build-asan" \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF -- "$@"
  suite "ThreadSanitizer" "$ROOT/build-tsan" \
    -DQUORVEL_TSAN=ON -DQUORVEL_BUILD_BENCH=OFF -- "$@"
fi
