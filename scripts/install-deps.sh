#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need (run as root).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libgtest-dev libgmock-dev
    juce-modules-source lv2-dev sordi
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libflac-dev libvorbis-dev libogg-dev libsndfile1-dev libpng-dev libjpeg-dev zlib1g-dev
    xvfb xauth x11-utils imagemagick xdotool
    jackd2 libasound2-plugins
    python3 python3-fonttools python3-brotli python3-numpy python3-pil fonts-inter fonts-jetbrains-mono fonts-noto-mono
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
