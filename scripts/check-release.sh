#!/usr/bin/env bash
# Checks what scripts/release.sh wrote: the four files named with the
# project's version, their checksums, each archive's exact contents, the
# licence in each, the Debian package's version and copyright file, the
# Linux programs' --version, the Windows programs' imports (only Windows'
# own DLLs or a DLL beside them), and the plugin loaded from its zip under
# povcam-emu giving the same report as povcam-sim (but for the addresses
# in its patches).
# Usage: scripts/check-release.sh [dist-folder] [build-folder]
#        (default dist and build)
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(cd "${1:-dist}" && pwd)
build=$(cd "${2:-build}" && pwd)

fail() {
  echo "check-release: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || fail "no project version in $build/CMakeCache.txt"

povcam_zip="povcam-$version-win32.zip"
cli_zip="torq-cli-$version-win32.zip"
deb=$(cd "$dist" && ls torq_"$version"_*.deb 2>/dev/null) || fail "no torq_${version}_*.deb in $dist"
expected=$(printf '%s\n' SHA256SUMS "$deb" "$povcam_zip" "$cli_zip" | sort)
[[ "$(cd "$dist" && ls | sort)" == "$expected" ]] ||
  fail "$dist holds $(cd "$dist" && echo *), expected $(echo $expected)"

# Every file is listed once in SHA256SUMS, and each sum is right.
[[ "$(awk '{print $2}' "$dist/SHA256SUMS" | sort)" == "$(grep -v SHA256SUMS <<<"$expected")" ]] ||
  fail "SHA256SUMS does not list exactly the three files"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum in SHA256SUMS does not match"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The exact list of an archive's entries.
check_listing() {
  local zip=$1
  shift
  local listing
  listing=$(unzip -Z1 "$dist/$zip" | sort)
  [[ "$listing" == "$(printf '%s\n' "$@" | sort)" ]] || fail "$zip holds: $(echo $listing)"
  unzip -q "$dist/$zip" -d "$tmp"
}

# The licence as shipped for Windows: the repository's text with CR LF.
check_licence() {
  [[ "$(tr -d '\r' <"$1")" == "$(cat LICENSE)" ]] || fail "$1 is not the repository's LICENSE"
  grep -q $'\r$' "$1" || fail "$1 has no CR LF line ends"
}

# Every DLL a Windows program imports is Windows' own or lies beside it.
check_imports() {
  local file=$1 dll
  [[ "$(i686-w64-mingw32-objdump -f "$file")" == *"file format pei-i386"* ]] || fail "$file is not a 32-bit Windows program"
  for dll in $(i686-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p'); do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll) ;;
      *) [[ -f "$(dirname "$file")/$dll" ]] || fail "$file needs $dll, which is not beside it" ;;
    esac
  done
}

# The plugin.
p="povcam-$version-win32"
check_listing "$povcam_zip" "$p/povcam.asi" "$p/README.txt" "$p/LICENSE.txt"
check_licence "$tmp/$p/LICENSE.txt"
check_imports "$tmp/$p/povcam.asi"
grep -q "povcam $version" "$tmp/$p/README.txt" || fail "$p/README.txt does not name version $version"
grep -q "povcam.asi" "$tmp/$p/README.txt" || fail "$p/README.txt does not say where povcam.asi goes"
# Loaded from the zip into the emulated game, the plugin opens its menu and
# reports exactly what the plugin built into povcam-sim reports.
emu="$build/povcam/emugame/povcam-emu"
if [[ -x "$emu" ]]; then
  mkdir "$tmp/emu" "$tmp/sim"
  (cd "$tmp/emu" && POVCAM_DLL="$tmp/$p/povcam.asi" "$emu" --frames 3 --keys 18,66@1-1 >report.json) ||
    fail "povcam-emu could not run $p/povcam.asi"
  (cd "$tmp/sim" && "$build/povcam/povcam-sim" --frames 3 --keys 18,66@1-1 >report.json)
  grep -q '"frame":3,"menu_open":true' "$tmp/emu/report.json" || fail "the plugin from $povcam_zip did not open its menu"
  # The bytes of the patches differ: they hold the addresses of the plugin's
  # routines, which lie elsewhere in the DLL than in povcam-sim.
  without_patch_bytes() { sed -E 's/"bytes":"[0-9A-F]*"//g' "$1"; }
  cmp -s <(without_patch_bytes "$tmp/emu/report.json") <(without_patch_bytes "$tmp/sim/report.json") ||
    fail "the plugin from $povcam_zip reports otherwise than povcam-sim"
  cmp -s "$tmp/emu/povcam.cfg" "$tmp/sim/povcam.cfg" || fail "the plugin from $povcam_zip wrote another povcam.cfg"
else
  fail "$emu is missing: the plugin cannot be loaded"
fi

# torq-cli for Windows.
c="torq-cli-$version-win32"
check_listing "$cli_zip" "$c/torq-cli.exe" "$c/imgbridge.dll" "$c/README.txt" "$c/LICENSE.txt"
check_licence "$tmp/$c/LICENSE.txt"
check_imports "$tmp/$c/torq-cli.exe"
check_imports "$tmp/$c/imgbridge.dll"
exports=$(i686-w64-mingw32-objdump -p "$tmp/$c/imgbridge.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' | sort)
[[ "$exports" == "$(printf '%s\n' IMGExportFile IMGFileCount IMGGetThisFile IMGLoadImg IMGReplaceFile)" ]] ||
  fail "imgbridge.dll exports $(echo $exports), not the five bridge functions"
grep -q "torq-cli $version" "$tmp/$c/README.txt" || fail "$c/README.txt does not name version $version"

# The Debian package.
[[ "$(dpkg-deb -f "$dist/$deb" Version)" == "$version" ]] || fail "$deb has version $(dpkg-deb -f "$dist/$deb" Version)"
dpkg-deb -x "$dist/$deb" "$tmp/deb"
copyright="$tmp/deb/usr/share/doc/torq/copyright"
[[ -f "$copyright" ]] || fail "$deb has no usr/share/doc/torq/copyright"
grep -q '^License: MIT$' "$copyright" || fail "the copyright file does not name the MIT licence"
grep -q '^ Permission is hereby granted' "$copyright" || fail "the copyright file does not hold the licence text"

# One version everywhere.
check_version() {
  local name=$1 out
  shift
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" --version) || fail "$name --version failed"
  [[ "$out" == "$name $version" ]] || fail "$name --version says '$out', expected '$name $version'"
}
check_version torq "$tmp/deb/usr/bin/torq"
check_version torq-cli "$tmp/deb/usr/bin/torq-cli"
check_version povcam-sim "$build/povcam/povcam-sim"
check_version povcam-emu "$emu"

echo "check-release: $deb, $povcam_zip, $cli_zip and SHA256SUMS hold what they should (version $version)"
