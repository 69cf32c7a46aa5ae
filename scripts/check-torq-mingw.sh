#!/usr/bin/env bash
# Cross-compiles every torq engine, the archive bridge library and torq-cli
# for 32-bit Windows with the mingw-w64 i686 compiler, to show they need no
# Linux-only code (warnings are errors here too). The drawing code and the Qt
# program are left out: headless rendering needs OSMesa, which has no Windows
# build here, so this torq-cli.exe has no render commands. Running the result is not
# part of the check. Installs nothing: the compiler (g++-mingw-w64-i686-posix)
# and zlib for it (libz-mingw-w64-dev) must be there. torq-cli.exe is linked
# statically (zlib and the compiler's runtime included), so it runs without
# any DLL of the toolchain beside it.
# Usage: scripts/check-torq-mingw.sh [build-folder]   (default build-mingw-torq)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-mingw-torq}
prefix=i686-w64-mingw32

if ! command -v "$prefix-g++-posix" >/dev/null 2>&1; then
  echo "check-torq-mingw: $prefix-g++-posix not found (apt-get install g++-mingw-w64-i686-posix)" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686 \
  -DCMAKE_C_COMPILER="$prefix-gcc-posix" -DCMAKE_CXX_COMPILER="$prefix-g++-posix" \
  -DCMAKE_RC_COMPILER="$prefix-windres" -DCMAKE_AR="$(command -v "$prefix-ar")" \
  -DCMAKE_RANLIB="$(command -v "$prefix-ranlib")" \
  -DCMAKE_FIND_ROOT_PATH="/usr/$prefix" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  -DCMAKE_BUILD_TYPE=Release -DTORQ_WERROR=ON \
  -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" \
  -DZLIB_LIBRARY_RELEASE="/usr/$prefix/lib/libz.a" \
  -DTORQ_BUILD_TESTS=OFF -DTORQ_BUILD_BENCH=OFF -DTORQ_BUILD_FUZZ=OFF -DTORQ_BUILD_POVCAM=OFF \
  -DTORQ_BUILD_APP=OFF -DTORQ_BUILD_RENDER=OFF
cmake --build "$build" -j2

for product in torq/cli/torq-cli.exe torq/archive/imgbridge.dll; do
  if [ ! -f "$build/$product" ]; then
    echo "check-torq-mingw: $build/$product was not produced" >&2
    exit 1
  fi
done
echo "check-torq-mingw: built torq-cli.exe, imgbridge.dll and the engine libraries for 32-bit Windows"
