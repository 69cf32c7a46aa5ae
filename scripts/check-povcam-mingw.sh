#!/usr/bin/env bash
# Builds the povcam plugin logic and host interface as a 32-bit Windows static
# library with the mingw-w64 i686 compiler, to show they need no Linux-only
# code. Installs nothing: the compiler (g++-mingw-w64-i686-posix) must be there.
# Usage: scripts/check-povcam-mingw.sh [build-folder]   (default build-mingw)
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
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target povcam_core -j2

lib="$build/libpovcam_core.a"
if [ ! -f "$lib" ]; then
  echo "check-povcam-mingw: $lib was not produced" >&2
  exit 1
fi
echo "check-povcam-mingw: built $lib"
