#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample video server and opens the program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QUORVEL_BUILD_DIR:-$ROOT/build}

scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quorvel

# The program talks to the address it was built with; serve the sample library there.
URL=$(sed -n 's/^QUORVEL_SERVER_URL:STRING=//p' "$BUILD/CMakeCache.txt")
PORT=$(echo "$URL" | sed -n 's#^http://\(127\.0\.0\.1\|localhost\):\([0-9]*\)$#\2#p')
if [ -z "$PORT" ]; then
  echo "QUORVEL_SERVER_URL=$URL is not a local address; the demo serves 127.0.0.1 only." >&2
  exit 1
fi

sample/build_library.sh
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
sample/serve.sh "$PORT" >/dev/null 2>&1 &
PIDS+=($!)
# The program fetches the word list at its first moment: start it only once the server answers.
for _ in $(seq 1 100); do
  python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
    "$URL/video/velko_video.js" 2>/dev/null && break
  sleep 0.1
done
python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
  "$URL/video/velko_video.js" 2>/dev/null ||
  { echo "The sample server on $URL does not answer (is port $PORT taken?)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting Xvfb on :77 (look with: xwd -display :77 -root | convert xwd:- shot.png)"
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  PIDS+=($!)
  export DISPLAY=:77
  sleep 1
fi
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

command -v xclip >/dev/null 2>&1 && xclip -selection clipboard < sample/eksempel.txt || true
echo "Video server: $URL (sample/server). Copy a Danish text, e.g. sample/eksempel.txt, and press \"Indsæt tekst\"."
"$BUILD/src/quorvel"
