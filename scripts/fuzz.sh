#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a short while from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTORQ_BUILD_FUZZ=ON -DTORQ_BUILD_TESTS=OFF -DTORQ_BUILD_BENCH=OFF -DTORQ_BUILD_POVCAM=OFF -DTORQ_BUILD_APP=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all" \
  "-DCMAKE_C_FLAGS=-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all"
cmake --build build-fuzz -j"$(nproc)"
shopt -s nullglob
for target in build-fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] || continue
  name="$(basename "$target")"
  seeds="fuzz/corpus/$name"
  work="build-fuzz/corpus-$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${seeds:+seeded }${seconds}s"
  args=("$work")
  [[ -d "$seeds" ]] && args+=("$seeds")
  log="build-fuzz/$name.log"
  if ! "$target" -max_total_time="$seconds" "${args[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name found a failure (input saved beside the log)"
    exit 1
  fi
  tail -n 2 "$log"
done
