#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 module into ~/.vst3 for hosts to find, and starts the
# standalone program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build/release" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF -- VeskEQ_VST3 VeskEQ_Standalone

artefacts="$root/build/release/VeskEQ_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vesk EQ.vst3"
cp -r "$artefacts/VST3/Vesk EQ.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vesk EQ.vst3"

exec "$artefacts/Standalone/Vesk EQ"
