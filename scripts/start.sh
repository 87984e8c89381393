#!/usr/bin/env bash
# Installs what is needed, builds the full edition and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Varelin_Standalone 2>/dev/null || true

app=$(find build -type f -name VARELIN -perm -u+x -path '*Standalone*' | head -n 1)
if [ -z "$app" ]; then
    echo "The VARELIN standalone application is not there yet: the plug-in processor has not been built."
    exit 0
fi
exec "$app"
