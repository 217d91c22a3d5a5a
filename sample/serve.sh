#!/usr/bin/env bash
# Serves the sample video library (built by build_library.sh) on 127.0.0.1, in the foreground.
# Usage: sample/serve.sh [PORT] [FOLDER]   (defaults: 8642, sample/server)
# python3's server sends Last-Modified and answers If-Modified-Since with 304.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PORT=${1:-8642}
DIR=${2:-$HERE/server}
[ -f "$DIR/video/velko_video.js" ] || { echo "No library in $DIR: run sample/build_library.sh first" >&2; exit 1; }
exec python3 -m http.server --bind 127.0.0.1 "$PORT" --directory "$DIR"
