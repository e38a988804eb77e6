#!/usr/bin/env bash
# Installs what the build needs, builds the VST3 bundle and installs it to ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCHMARKS=OFF
cmake --build build-release --target TarvelPro_VST3 -j "$(nproc)"

bundle="build-release/TarvelPro_artefacts/Release/VST3/Tarvel Pro.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarvel Pro.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tarvel Pro.vst3"
