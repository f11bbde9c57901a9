#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; skips apt entirely when
# every package is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache clang-format
    juce-modules-source libfftw3-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libgl-dev libgtk-3-dev
    libgtest-dev googletest libbenchmark-dev
    xvfb xauth
    jackd2 libjack-jackd2-dev xdotool x11-apps netpbm
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
