#!/usr/bin/env bash
# Builds the povcam plugin for 32-bit Windows with the mingw-w64 i686
# compiler: the logic and host interface (libpovcam_logic.a, which shows they
# need no Linux-only code), the Win32 host, povcam.dll with its menu images
# embedded, a check program for the Win32 host and the emulator's test DLL
# (DLLs linked statically: no runtime DLL beside them); then checks that the
# DLL exports nothing. Installs nothing: the compiler
# (g++-mingw-w64-i686-posix) and python3 (which draws the menu images) must be
# there.
# Usage: scripts/check-povcam-mingw.sh [build-folder]   (default build-mingw)
# With POVCAM_WINE_CHECK=1 and wine installed, also runs the check program.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-mingw}

if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "check-povcam-mingw: i686-w64-mingw32-g++-posix not found (apt-get install g++-mingw-w64-i686-posix)" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S "$root/povcam" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/povcam/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SHARED_LINKER_FLAGS="-static -static-libgcc -static-libstdc++"
cmake --build "$build" -j2

lib="$build/libpovcam_logic.a"
if [ ! -f "$lib" ]; then
  echo "check-povcam-mingw: $lib was not produced" >&2
  exit 1
fi
echo "check-povcam-mingw: built $lib"

dll="$build/povcam.dll"
if [ ! -f "$dll" ]; then
  echo "check-povcam-mingw: $dll was not produced" >&2
  exit 1
fi
# The plugin loader needs no entry point of ours: the export table stays empty
# (its heading is the only line of the table).
table=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
if [ "$(printf '%s\n' "$table" | grep -c '\[')" -gt 1 ]; then
  echo "check-povcam-mingw: $dll exports symbols" >&2
  i686-w64-mingw32-objdump -p "$dll" | sed -n '/Ordinal\/Name Pointer/,/^$/p' >&2
  exit 1
fi
echo "check-povcam-mingw: built $dll ($(wc -c < "$dll") bytes, no exports)"

if [ "${POVCAM_WINE_CHECK:-0}" = "1" ]; then
  if ! command -v wine >/dev/null 2>&1; then
    echo "check-povcam-mingw: POVCAM_WINE_CHECK=1 but wine is not installed" >&2
    exit 1
  fi
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  WINEPREFIX="$prefix" WINEDEBUG=-all timeout 120 \
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" WINEDEBUG=-all timeout 120 wine "$build/povcam_win32host_check.exe"
fi
