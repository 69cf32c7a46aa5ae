#!/usr/bin/env bash
# Installs, builds and runs every test: fuzz targets briefly, the 32-bit
# Windows builds of the plugin logic and of torq's engines and torq-cli, the
# benchmarks once, the release (scripts/release.sh: the Debian package, built,
# extracted, its programs run, and the Windows zips, reusing the builds above)
# and its check, then the unit, command-line and window tests (their summary
# closes the output).
# TORQ_LONG=1 is the long mode: the crash tests of installations kill a few
# hundred times each (TORQ_CRASH_KILLS, 20 otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-format.sh
bash scripts/build.sh
bash scripts/fuzz.sh
if [[ -f scripts/check-povcam-mingw.sh ]]; then
  bash scripts/check-povcam-mingw.sh build-mingw
fi
bash scripts/check-torq-mingw.sh build-mingw-torq
bash scripts/bench.sh
bash scripts/release.sh
bash scripts/check-release.sh dist build
if [[ "${TORQ_LONG:-}" == 1 ]]; then
  export TORQ_CRASH_KILLS="${TORQ_CRASH_KILLS:-300}"
fi
cd build
ctest --output-on-failure -j"$(nproc)"
