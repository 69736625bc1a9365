#!/bin/bash
# Installs what Velmora needs, builds it with every compiler warning an error and runs every
# test with ctest (unit, widget, integration, e2e, desktops, fuzz replay, and lint: clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DVELMORA_WERROR=ON
cmake --build --preset default -j "$(nproc)"
ctest --preset default
