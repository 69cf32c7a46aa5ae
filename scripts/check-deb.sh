#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it:
# the files it installs, its declared dependencies, and that the extracted
# programs run. Usage: scripts/check-deb.sh [build-folder]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

(cd "$build" && rm -f torq_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/torq_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"

fail() { echo "check-deb: $*" >&2; exit 1; }
for f in usr/bin/torq usr/bin/torq-cli usr/libexec/torq/torq-cli-render \
         usr/share/applications/torq.desktop \
         usr/share/mime/packages/torq.xml \
         usr/share/icons/hicolor/128x128/apps/torq.png \
         usr/share/icons/hicolor/128x128/mimetypes/application-x-torq-package.png; do
  [[ -f "$tmp/$f" ]] || fail "$f is not in $deb"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done

"$tmp/usr/bin/torq-cli" --help >/dev/null || fail "the extracted torq-cli --help failed"
# Only the drawing program links OSMesa.
! ldd "$tmp/usr/bin/torq-cli" | grep -qi osmesa || fail "torq-cli links OSMesa"
# The drawing commands run the installed torq-cli-render.
"$tmp/usr/bin/torq-cli" demo "$tmp/game" >/dev/null || fail "the extracted torq-cli demo failed"
"$tmp/usr/bin/torq-cli" --game "$tmp/game" render cars 0 --size 64x48 -o "$tmp/car.png" >/dev/null ||
  fail "the extracted torq-cli render failed"
# --help needs no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/usr/bin/torq" --help >/dev/null || fail "the extracted torq --help failed"
echo "check-deb: $deb holds torq and torq-cli with their desktop files; Depends: $depends"
