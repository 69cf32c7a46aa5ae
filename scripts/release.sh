#!/usr/bin/env bash
# Builds what is released and writes it to dist/:
#   torq_VERSION_amd64.deb        the Debian package (torq and torq-cli)
#   povcam-VERSION-win32.zip      the plugin as povcam.asi, how to install it,
#                                 the licence
#   torq-cli-VERSION-win32.zip    torq-cli.exe and imgbridge.dll for 32-bit
#                                 Windows, a short text, the licence
#   SHA256SUMS                    the checksums of the three
# VERSION is the one set by project() in CMakeLists.txt. The builds are those
# of the test command (build, build-mingw, build-mingw-torq): what is already
# built there is not built again. scripts/check-release.sh checks the result.
# Usage: scripts/release.sh   (run as root on a fresh Debian 12: it installs
# what is needed first)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
bash scripts/build.sh
bash scripts/check-povcam-mingw.sh build-mingw
bash scripts/check-torq-mingw.sh build-mingw-torq
bash scripts/check-deb.sh build

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
if [[ -z "$version" ]]; then
  echo "release: no project version in build/CMakeCache.txt" >&2
  exit 1
fi

dist="$root/dist"
rm -rf "$dist"
mkdir -p "$dist"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# A text for Windows: the version filled in, CR LF line ends.
windows_text() {
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$1" >"$2"
}

# zip of one folder named like the archive, without time stamps of the build
# machine's files changing the bytes from one run to the next.
make_zip() {
  local name=$1
  find "$stage/$name" -exec touch -d "@${SOURCE_DATE_EPOCH:-0}" {} +
  (cd "$stage" && zip -q -X -r -D "$dist/$name.zip" "$name")
}

povcam="povcam-$version-win32"
mkdir "$stage/$povcam"
cp build-mingw/povcam.dll "$stage/$povcam/povcam.asi"
windows_text docs/release/povcam-README.txt "$stage/$povcam/README.txt"
windows_text LICENSE "$stage/$povcam/LICENSE.txt"
make_zip "$povcam"

cli="torq-cli-$version-win32"
mkdir "$stage/$cli"
cp build-mingw-torq/torq/cli/torq-cli.exe build-mingw-torq/torq/archive/imgbridge.dll "$stage/$cli/"
windows_text docs/release/torq-cli-README.txt "$stage/$cli/README.txt"
windows_text LICENSE "$stage/$cli/LICENSE.txt"
make_zip "$cli"

cp build/torq_"$version"_*.deb "$dist/"
(cd "$dist" && sha256sum -- *.deb *.zip >SHA256SUMS)
echo "release: wrote $(cd "$dist" && echo *)  to dist/"
