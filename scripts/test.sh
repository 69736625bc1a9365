#!/bin/bash
# Installs what Velmora needs, builds it and runs every test (unit, widget, e2e) with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default
