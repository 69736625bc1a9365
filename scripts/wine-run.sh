#!/bin/bash
# Runs a Windows program under Wine as ctest's cross-compiling emulator: every run gets its own
# throw-away WINEPREFIX and HOME (wineboot never links the prefix's folders into a real home),
# finds the SDK's and mingw's DLLs through WINEPATH, and, with VELMORA_WINE_XVFB=1, its own
# X display from Xvfb -displayfd (its screen VELMORA_WINE_SCREEN, default 1280x800x24).
#   wine-run.sh --template DIR    makes DIR a fresh prefix to copy (wineboot once, not per test)
#   wine-run.sh PROGRAM ARGS...   runs the program in a copy of $VELMORA_WINE_TEMPLATE, or in a
#                                 prefix of its own when that is unset
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
sdk=${VELMORA_WINDOWS_SDK:?VELMORA_WINDOWS_SDK names the Windows SDK}
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
windows_path() { local p=${1//\//\\}; echo "Z:$p"; } # Wine's Z: is the root folder
export WINEPATH="$(windows_path "$sdk/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(windows_path "$sdk/plugins")
# Wine hides QT_* variables from Windows programs (they belong to the host's Qt) and hands on
# WINEQT_* under the plain name: the caller's QT_QPA_PLATFORM and the like must arrive.
while IFS= read -r name; do
  export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_')
# A fresh prefix; a crash ends the program at once instead of waiting on winedbg's dialog.
new_prefix() {
  wine wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
  wineserver -w
}
if [ "${1:-}" = --template ]; then
  new_prefix
  rm -rf "$2.partial" "$2"
  cp -a "$WINEPREFIX" "$2.partial"
  mv "$2.partial" "$2"
  exit 0
fi
if [ -f "${VELMORA_WINE_TEMPLATE:-/nonexistent}/system.reg" ]; then
  cp -a "$VELMORA_WINE_TEMPLATE" "$WINEPREFIX"
else
  new_prefix
fi
status=0
# A Qt test's log written to the pipe ctest reads never arrives under Wine: it goes to a file,
# shown afterwards, unless the caller chose an output of its own.
log=
if [[ "$(basename "$1")" == *tst_*.exe && " $* " != *" -o "* ]]; then
  log=$tmp/test-log.txt
  set -- "$@" -o "$(windows_path "$log"),txt"
fi
started=$SECONDS
log_state=
wine "$@" || status=$?
# The prefix's last processes; the program's own status is what counts.
wineserver -w || echo "wine-run: wineserver -w ended with status $?" >&2
if [ -n "$log" ]; then
  if [ -s "$log" ]; then cat "$log"; else log_state="no test log"; fi
fi
# A program that ends before it writes a line would otherwise fail without a word.
if [ "$status" -ne 0 ]; then
  echo "wine-run: $(basename "$1") ended with status $status after $((SECONDS - started)) s${log_state:+ (${log_state})}" >&2
fi
exit "$status"
