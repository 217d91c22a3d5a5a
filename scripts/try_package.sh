#!/usr/bin/env bash
# Tries the package as a new user meets it, on a fresh Debian 12 made by debootstrap: installs
# quorvel_*.deb with apt (which must pull every dependency), checks the menu entry and icon, starts
# the installed program on an Xvfb display of this machine against the sample server on
# 127.0.0.1, pastes the sample text, clicks a highlighted word and takes screenshots of the text
# and the playing sign, measures the start time, then removes the package and checks that nothing
# of it is left in /usr. Not run by the tests: it needs root, the network and a few minutes.
# Usage: sudo scripts/try_package.sh [quorvel_VERSION_amd64.deb]   (default: the newest in the
#        top folder, from scripts/package.sh). Screenshots and the log go to OUT
#        (default build-package/try/). The clean system is kept in QUORVEL_CHROOT
#        (default /var/tmp/quorvel-deb12) and copied for every try. NO_RECOMMENDS=1 installs
#        without the recommended packages, to show that Depends alone suffice.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
DEB=$(realpath "${1:-$(ls -t "$ROOT"/quorvel_*_amd64.deb 2>/dev/null | head -n1)}")
[ -f "$DEB" ] || { echo "No package: run scripts/package.sh first" >&2; exit 1; }
PRISTINE=${QUORVEL_CHROOT:-/var/tmp/quorvel-deb12}
SYS=$PRISTINE-try
OUT=$(realpath -m "${OUT:-$ROOT/build-package/try}")
[ "$(id -u)" -eq 0 ] || { echo "Needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

need=()
for p in debootstrap xvfb xdotool xclip x11-utils x11-apps imagemagick ffmpeg python3 \
  fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
mkdir -p "$OUT"
rm -f "$OUT"/*.png
LOG=$OUT/try.log
: >"$LOG"
say() { echo "== $*" | tee -a "$LOG"; }
fail() { echo "FAILED: $*" | tee -a "$LOG" >&2; exit 1; }

# The mirror this machine uses, else Debian's own.
MIRROR=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
  awk '{print $2}' | head -n1 || true)
MIRROR=${MIRROR:-http://deb.debian.org/debian}

if [ ! -x "$PRISTINE/usr/bin/apt-get" ]; then
  say "debootstrap bookworm from $MIRROR into $PRISTINE"
  debootstrap --variant=minbase bookworm "$PRISTINE" "$MIRROR" >>"$LOG" 2>&1
fi

MOUNTS=()
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[i]}" 2>/dev/null || true; done
  # Never delete through a mount that is still there.
  if ! grep -q " $SYS/" /proc/mounts && [ -z "${KEEP:-}" ]; then rm -rf "$SYS"; fi
}
trap cleanup EXIT
grep -q " $SYS/" /proc/mounts && fail "$SYS still has mounts from an earlier try"
rm -rf "$SYS"
cp -a "$PRISTINE" "$SYS"
bind() {
  mkdir -p "$SYS$1"
  mount --bind "$1" "$SYS$1"
  MOUNTS+=("$SYS$1")
}
mount -t proc proc "$SYS/proc" && MOUNTS+=("$SYS/proc")
bind /dev
bind /dev/pts
bind /dev/shm
bind /sys
bind /tmp/.X11-unix
cp /etc/resolv.conf "$SYS/etc/resolv.conf"
cat >"$SYS/etc/apt/sources.list" <<SOURCES
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
in_sys() { chroot "$SYS" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

say "apt-get install ./$(basename "$DEB")"
in_sys find /usr -xdev | sort >"$OUT/usr-before.txt"
cp "$DEB" "$SYS/root/"
in_sys apt-get update -qq >>"$LOG" 2>&1
START=$SECONDS
recommends=()
[ -n "${NO_RECOMMENDS:-}" ] && recommends=(--no-install-recommends)
in_sys env DEBIAN_FRONTEND=noninteractive apt-get install -y "${recommends[@]}" "./root/$(basename "$DEB")" \
  >"$OUT/apt-install.log" 2>&1 || { tail -20 "$OUT/apt-install.log"; fail "apt-get install"; }
say "installed in $((SECONDS - START)) s: $(grep -oE '[0-9]+ newly installed' "$OUT/apt-install.log"), $(grep -oE 'After this operation, .* used' "$OUT/apt-install.log")"
ID=dk.quorvel.Quorvel
for f in /usr/bin/quorvel /usr/share/applications/$ID.desktop /usr/share/metainfo/$ID.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/$ID.png /usr/share/icons/hicolor/scalable/apps/$ID.svg \
  /usr/share/icons/hicolor/index.theme /usr/share/man/man1/quorvel.1.gz; do
  [ -e "$SYS$f" ] || fail "$f is missing"
done
say "menu entry: $(grep -E '^(Name|Icon|Exec|Categories)=' "$SYS/usr/share/applications/$ID.desktop" | tr '\n' ' ')"

# A reader of the program: an ordinary user with its own home, on this machine's X server.
in_sys useradd -m reader
DISPFILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$DISPFILE" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$DISPFILE" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$DISPFILE")"
rm -f "$DISPFILE"
# The browser engine's sandbox cannot make its namespaces inside a chroot (the kernel refuses
# user namespaces there), so the engine runs without it here; on a real system it is on.
run_env=(env -i HOME=/home/reader USER=reader LOGNAME=reader PATH=/usr/bin:/bin LANG=C.UTF-8
  DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp/reader-runtime SDL_AUDIODRIVER=disk
  SDL_DISKAUDIOFILE=/tmp/quorvel-sound.raw QTWEBENGINE_DISABLE_SANDBOX=1)
in_sys install -d -o reader -m 700 /tmp/reader-runtime

sample/build_library.sh >/dev/null
URL=$(zcat "$SYS/usr/share/man/man1/quorvel.1.gz" | sed -n '/^This build asks/{n;s/^\.BR \(.*\) \.$/\1/p}')
PORT=$(echo "$URL" | sed -n 's#^http://127\.0\.0\.1:\([0-9]*\)$#\1#p')
[ -n "$PORT" ] || fail "the package asks $URL, not a port of 127.0.0.1"
sample/serve.sh "$PORT" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 50); do
  python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
    "$URL/video/velko_video.js" 2>/dev/null && break
  sleep 0.2
done

shot() { xwd -root -silent | convert xwd:- "$OUT/$1.png"; echo "$OUT/$1.png" >>"$LOG"; }
# The windows of that title that are on screen.
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
wait_window() {
  for _ in $(seq 1 300); do
    w=$(windows "$1" | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

say "start quorvel as reader (as the menu entry does)"
chroot --userspec=reader:reader "$SYS" "${run_env[@]}" quorvel >"$OUT/quorvel.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)
MAIN=$(wait_window Ombrelo) || fail "no window \"Ombrelo\" (see $OUT/quorvel.log)"
say "window class: $(xprop -id "$MAIN" WM_CLASS), icon: $(xprop -id "$MAIN" _NET_WM_ICON | head -c 40)"
sleep 1
shot 1-main
xclip -selection clipboard <sample/eksempel.txt &
PIDS+=($!)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
VIEW=$(wait_window "Vis tekst ") || fail "no text view"
sleep 4
shot 2-text
# The first highlighted word: the first run of yellow pixels in the text view.
eval "$(xdotool getwindowgeometry --shell "$VIEW")"
read -r WX WY < <(xwd -root -silent |
  convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -depth 8 rgb:- | python3 -c '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
px = sys.stdin.buffer.read()
for y in range(60, h):
    run = 0
    for x in range(w):
        r, g, b = px[3 * (y * w + x):3 * (y * w + x) + 3]
        run = run + 1 if (r > 230 and g > 230 and b < 80) else 0
        if run == 12:
            print(x - 6, y + 4)
            sys.exit(0)
sys.exit(1)' "$WIDTH" "$HEIGHT") || fail "no yellow word in the text view"
xdotool mousemove $((X + WX)) $((Y + WY)) click 1
VIDEO=$(wait_window Ombrelo) || fail "no video window"
sleep 0.6
shot 3-playing
for _ in $(seq 1 100); do [ -z "$(windows Ombrelo)" ] && break; sleep 0.1; done
[ -z "$(windows Ombrelo)" ] || fail "the video window did not close itself"
SOUND=$(stat -c %s "$SYS/tmp/quorvel-sound.raw" 2>/dev/null || echo 0)
say "video window closed itself; sound written: $SOUND bytes"
[ "$SOUND" -gt 0 ] || fail "no sound came out"
shot 4-after
# Closed as a reader does, with each window's close button (what a window manager sends): the
# text view, which brings the small window back, then the small window, which ends the program.
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
e = ClientMessage(type=33, window=w, message_type=x.XInternAtom(d, b"WM_PROTOCOLS", 0), format=32)
e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
}
close_window "$VIEW"
MAIN=$(wait_window Ombrelo) || fail "the small window did not come back after the text view"
close_window "$MAIN"
for _ in $(seq 1 100); do kill -0 "$PROGRAM" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PROGRAM" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$PROGRAM" 2>/dev/null || true
say "closing the text view and then the small window ended the program"

if [ -x "$ROOT/build/bench/startup_bench" ]; then
  say "start time, 5 runs (startup_bench: start to window mapped / drawn)"
  "$ROOT/build/bench/startup_bench" 5 /usr/sbin/chroot --userspec=reader:reader "$SYS" \
    "${run_env[@]}" quorvel 2>/dev/null | tee -a "$LOG"
fi

say "apt-get remove quorvel"
in_sys env DEBIAN_FRONTEND=noninteractive apt-get remove -y quorvel >>"$LOG" 2>&1
in_sys find /usr -xdev | sort >"$OUT/usr-after.txt"
LEFT=$(grep -i -E 'quorvel' "$OUT/usr-after.txt" || true)
[ -z "$LEFT" ] || fail "left in /usr after removal: $LEFT"
say "nothing of quorvel left in /usr ($(comm -13 "$OUT/usr-before.txt" "$OUT/usr-after.txt" | wc -l) paths of its dependencies stay, as apt leaves them)"
say "package: $(du -k "$DEB" | cut -f1) KB; screenshots in $OUT"
