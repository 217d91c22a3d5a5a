#!/usr/bin/env bash
# Writes a PNG of the text view showing the sample text with its highlights, for a person to
# look at, and two with "Bøjede former" on (OUT-inflected-wide.png, OUT-inflected-narrow.png);
# the boxes of both layouts at 718, 281 and 280 pixels (OUT-boxes-WIDTH.png), the focus ring
# of a word at 10, 100 and 500 % (OUT-focus-SIZE.png), the main window's right-click menu and its
# about box (OUT-menu.png, OUT-about.png), the page's notice when no word can be marked
# (OUT-notice.png), a compound's and a base word's links and the compound's menu
# (OUT-compound.png, OUT-compound-menu.png), and the README's picture, docs/quorvel.png: the text view with a sign of
# the sample library playing over it.
# Usage: scripts/screenshot.sh [OUT.png]   (default: build/textview.png)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QUORVEL_BUILD_DIR:-$ROOT/build}
OUT=$(realpath -m "${1:-$BUILD/textview.png}")
# The tests write into it and would fail silently on a missing folder.
mkdir -p "$(dirname "$OUT")"

scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target test_forms

DISPFILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$DISPFILE" >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$DISPFILE"' EXIT
for _ in $(seq 1 100); do [ -s "$DISPFILE" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$DISPFILE")"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
QUORVEL_SCREENSHOT="$OUT" QUORVEL_SCREENSHOT_INFLECTED="${OUT%.png}-inflected" \
  "$BUILD/tests/test_forms" \
  --gtest_filter=FormViewScreenTest.SampleTextWithItsHighlights >/dev/null
# One process each: a test's settings would be the next one's.
QUORVEL_SCREENSHOT_SWITCHES="${OUT%.png}-boxes" "$BUILD/tests/test_forms" \
  --gtest_filter='FormViewTest.SlowAndMirrorBoxes*' >/dev/null
QUORVEL_SCREENSHOT_FOCUS="${OUT%.png}-focus" "$BUILD/tests/test_forms" \
  --gtest_filter='FormViewTest.TheFocusRing*' >/dev/null
QUORVEL_SCREENSHOT_MENU="${OUT%.png}" "$BUILD/tests/test_forms" \
  --gtest_filter='FormMainMenuTest.RightClick*:FormMainMenuTest.About*' >/dev/null
QUORVEL_SCREENSHOT_NOTICE="${OUT%.png}-notice.png" "$BUILD/tests/test_forms" \
  --gtest_filter='NoWordsNoticeTest.NoServer*' >/dev/null
QUORVEL_SCREENSHOT_WORDLINKS="${OUT%.png}-compound" "$BUILD/tests/test_forms" \
  --gtest_filter='WordLinksTest.OnTheConvertedPage*' >/dev/null
sample/build_library.sh >/dev/null
QUORVEL_SAMPLE_LIBRARY="$ROOT/sample/server" QUORVEL_README_SHOT="$ROOT/docs/quorvel.png" \
  "$BUILD/tests/test_forms" --gtest_filter=ReadmeShotTest.TextViewWithASignPlaying >/dev/null
echo "$OUT" "${OUT%.png}-inflected-wide.png" "${OUT%.png}-inflected-narrow.png"
echo "${OUT%.png}"-boxes-{718,281,280}.png "${OUT%.png}"-focus-{10,100,500}.png
echo "${OUT%.png}"-{menu,about,notice,compound,compound-menu}.png "$ROOT/docs/quorvel.png"
