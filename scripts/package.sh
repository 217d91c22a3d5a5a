#!/usr/bin/env bash
# Writes the Debian package quorvel_<version>_amd64.deb into the top folder: installs what is
# missing, builds Release with Debian's hardening flags in build-package/, packs it with CPack
# (dependencies from dpkg-shlibdeps plus cmake/QuorvelPackage.cmake's) and runs lintian on it,
# failing on any error.
# The server's address: QUORVEL_SERVER_URL=http://host:port scripts/package.sh (scheme and host,
# no trailing slash); without it the build's default.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QUORVEL_PACKAGE_BUILD_DIR:-$ROOT/build-package}

scripts/deps.sh

server=(-UQUORVEL_SERVER_URL)
if [ -n "${QUORVEL_SERVER_URL:-}" ]; then
  server=("-DQUORVEL_SERVER_URL=$QUORVEL_SERVER_URL")
fi
# Debian's hardening (fortified functions, stack protector, read-only relocations, bind now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
  -DQUORVEL_BUILD_BENCH=OFF "${server[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

(cd "$BUILD" && cpack -G DEB -B "$BUILD/package" >/dev/null)
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
DEB="quorvel_${VERSION}_amd64.deb"
cp "$BUILD/package/$DEB" "$ROOT/$DEB"
echo "== $DEB ($(du -k "$ROOT/$DEB" | cut -f1) KB), server $(sed -n 's/^QUORVEL_SERVER_URL:STRING=//p' "$BUILD/CMakeCache.txt")"
dpkg-deb -f "$ROOT/$DEB" Depends Recommends

echo "== lintian"
lintian -I --fail-on error "$ROOT/$DEB" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$ROOT/$DEB" >/dev/null 2>&1 || { echo "lintian found errors" >&2; exit 1; }
echo "$ROOT/$DEB"
