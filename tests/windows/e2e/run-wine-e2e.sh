#!/bin/bash
# Runs one Wine end-to-end test: the Windows build installed (cmake --install, the package's
# layout) into a throw-away prefix, on an Xvfb display of its own the size of the Wine virtual
# desktop. Screenshots stay in <build>/windows-e2e/<test>/.
#   run-wine-e2e.sh <windows build folder> <test-script>
set -euo pipefail
build=$(realpath "$1")
test=$(realpath "$2")
export VELMORA_WINE_XVFB=1 VELMORA_WINE_SCREEN=1024x768x24
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../../../scripts/wine-env.sh"
wine_prefix_ready
cmake --install "$build" --prefix "$WINEPREFIX/drive_c/Velmora" >/dev/null
E2E_SHOTS=$build/windows-e2e/$(basename "$test" .py)
E2E_USER_FOLDER=$(wine_user_folder)
export E2E_SHOTS E2E_USER_FOLDER E2E_PROGRAM='C:\Velmora\velmora.exe' E2E_DESKTOP=1024x768
rm -rf "$E2E_SHOTS"
mkdir -p "$E2E_SHOTS"
python3 "$test"
