#!/bin/bash
# Installs what Velmora needs, builds it with every compiler warning an error and runs every
# test with ctest (unit, widget, integration, e2e, desktops, fuzz replay, and lint: clang-tidy).
# Then it cross-builds the Windows program (the first run on a machine builds the Windows SDK,
# see README) and runs the `windows` tier under Wine; VELMORA_WINDOWS_TIER=0 leaves that out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DVELMORA_WERROR=ON
cmake --build --preset default -j "$(nproc)"
ctest --preset default
if [ "${VELMORA_WINDOWS_TIER:-1}" = 1 ]; then
  VELMORA_WERROR=ON scripts/build-windows.sh
  ctest --preset windows -L windows
fi
