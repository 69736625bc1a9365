#!/bin/bash
# Installs what Velmora needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target velmora
exec build/bin/velmora
