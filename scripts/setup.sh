#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
# Skips the package manager when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev python3
  g++-mingw-w64-i686-posix libz-mingw-w64-dev
  libunicorn-dev
  pkg-config
  libosmesa6-dev
  qt6-base-dev
  libqt6opengl6-dev
  libgl1-mesa-dri
  xvfb
  xauth
  libglu1-mesa-dev
  dpkg-dev
  libpng-dev
  zip
  unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
