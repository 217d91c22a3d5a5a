#!/usr/bin/env bash
# Builds the sample video server's folder from sample/words.tsv:
#   OUTDIR/video/velko_video.js   the word list in the server's script format
#   OUTDIR/video/<id>.mp4         one short clip per word: the word on the picture and a tone
# Usage: sample/build_library.sh [OUTDIR]   (default: sample/server)
# Clips that already exist are kept, so a rerun only makes what is missing.
set -euo pipefail
export LC_ALL=C.UTF-8

HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE/server}
WORDS=$HERE/words.tsv
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
VIDEO=$OUT/video
WORK=$OUT/.work

command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (apt-get install ffmpeg)" >&2; exit 1; }
[ -f "$FONT" ] || { echo "$FONT is missing (apt-get install fonts-dejavu-core)" >&2; exit 1; }
mkdir -p "$VIDEO" "$WORK"

# The word list: SignWordArray=["id:word",...];CallBackFromWordsFile(); on one line.
list=""
while IFS=$'\t' read -r id word; do
  case "$id" in ''|'#'*) continue ;; esac
  escaped=${word//\\/\\\\}
  escaped=${escaped//\"/\\\"}
  list+="${list:+,}\"$id:$escaped\""
  # drawtext reads the word from a file: no escaping of its own syntax needed.
  printf '%s' "$word" >"$WORK/$id.txt"
done <"$WORDS"
printf '// Sign videos of the sample server\nSignWordArray=[%s];CallBackFromWordsFile();\n' "$list" \
  >"$VIDEO/velko_video.js.tmp"
mv "$VIDEO/velko_video.js.tmp" "$VIDEO/velko_video.js"

make_clip() {
  local id=$1 out=$VIDEO/$1.mp4 text=$WORK/$1.txt
  [ -s "$out" ] && return 0
  local chars size freq
  chars=$(wc -m <"$text")
  size=$(( chars > 12 ? 20 : 34 ))
  freq=$(( 330 + (id % 12) * 40 ))
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0x1d3557:s=320x240:r=25:d=1.5" \
    -f lavfi -i "sine=frequency=$freq:sample_rate=44100:duration=1.5" \
    -vf "drawtext=fontfile=$FONT:textfile=$text:fontcolor=white:fontsize=$size:x=(w-text_w)/2:y=(h-text_h)/2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -ac 1 \
    -shortest -movflags +faststart -f mp4 "$out.part"
  mv "$out.part" "$out"
}
export -f make_clip
export VIDEO WORK FONT

ids=$(awk -F'\t' '$1 !~ /^(#|$)/ {print $1}' "$WORDS")
count=$(echo "$ids" | wc -l)
echo "$ids" | xargs -P "$(nproc)" -n 8 bash -c 'for id in "$@"; do make_clip "$id"; done' _
rm -rf "$WORK"
echo "Sample library: $count words in $VIDEO"
