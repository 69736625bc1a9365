#!/bin/bash
# The Windows installer under Wine: installs silently (/S), checks the program's folder and the
# Start-menu entry, starts Velmora in a Wine virtual desktop on Xvfb and takes a screenshot,
# then uninstalls silently and checks the folder is gone. Throw-away WINEPREFIX and HOME.
#   packaging/windows-install-test.sh <Velmora-*-win64.exe> <folder for the screenshot>
set -euo pipefail
installer=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-install.XXXXXX")
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$HOME"
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$tmp/display")

wine wineboot --init >/dev/null 2>&1
wineserver -w
# NSIS makes 32-bit installers: they need a Wine that runs 32-bit programs (wine32, or a
# kernel with ia32 emulation); without one the installer cannot be tested here.
if ! wine "$installer" /S; then
  echo "the installer did not start: this Wine runs no 32-bit programs (wine32, ia32 emulation)"
  exit 1
fi
wineserver -w
program="$WINEPREFIX/drive_c/Program Files/Velmora"
for f in velmora.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll Readme.txt \
  Uninstall.exe; do
  [ -f "$program/$f" ] || { echo "not installed: $f"; exit 1; }
done
ls "$program"/mottoes/*.txt >/dev/null
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Velmora*.lnk' | head -n1)
[ -n "$menu" ] || { echo "no Start-menu entry"; exit 1; }
echo "Start-menu entry: ${menu#$WINEPREFIX/}"

wine explorer /desktop=velmora,1024x768 'C:\Program Files\Velmora\velmora.exe' >/dev/null 2>&1 &
sleep "${VELMORA_START_SECONDS:-20}"
import -window root "$out/windows-main-window.png"
echo "screenshot: $out/windows-main-window.png"
wineserver -k || true
sleep 1

wine 'C:\Program Files\Velmora\Uninstall.exe' /S
wineserver -w
sleep 3 # the uninstaller copies itself to a temporary folder and runs from there
[ ! -f "$program/velmora.exe" ] || { echo "still installed after uninstall"; exit 1; }
echo "installed, started and uninstalled"
