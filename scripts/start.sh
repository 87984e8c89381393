#!/usr/bin/env bash
# Installs what is needed, builds the full edition and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Varelin_Standalone

exec "build/targets/Varelin_artefacts/Release/Standalone/VARELIN"
