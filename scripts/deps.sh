#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Only packages that are missing are installed; as root directly, else through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev qt6-webengine-dev libgl-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev libcurl4-openssl-dev libhunspell-dev hunspell-da
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps imagemagick ffmpeg python3 python3-ahocorasick
  fonts-dejavu-core xclip libx11-dev libxtst-dev time
  libglib2.0-bin dbus-daemon
  clang-14 libclang-rt-14-dev
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev file x11-utils man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
