#!/bin/bash
# The Windows installer under Wine: installs silently (/S), checks the program's folder, the
# Start-menu entry and the uninstaller, starts the installed Velmora in a Wine virtual desktop on
# Xvfb, waits for its main window and takes a screenshot, then uninstalls silently and checks
# the program and its Start-menu entry are gone. Throw-away WINEPREFIX and HOME.
#   packaging/windows-install-test.sh <Velmora-*-win64.exe> <folder for the screenshot>
#   packaging/windows-install-test.sh <build folder> <folder ...>  packs the installer first
set -euo pipefail
installer=$(realpath "$1")
if [ -d "$installer" ]; then
  packed=$SECONDS
  (cd "$installer" && cpack -G NSIS >/dev/null) || { echo "FAIL: cpack -G NSIS"; exit 1; }
  installer=$(ls -t "$installer"/Velmora-*-win64.exe | head -n1)
  echo "installer packed in $((SECONDS - packed)) s: $(basename "$installer")"
fi
out=$(realpath -m "$2")
mkdir -p "$out"
export VELMORA_WINE_XVFB=1 VELMORA_WINE_SCREEN=1024x768x24
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../scripts/wine-env.sh"
fail() { echo "FAIL: $*"; exit 1; }

start=$SECONDS
wine_prefix_ready
# a 32-bit installer cannot start where Wine runs no 32-bit programs (no wine32)
file -b "$installer" | grep -q '^PE32+ .*x86-64' || fail "the installer is not a 64-bit program"
wine "$installer" /S || fail "the installer ended with exit code $?"
wineserver -w
echo "installed in $((SECONDS - start)) s"
program="$WINEPREFIX/drive_c/Program Files/Velmora"
for f in velmora.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
  Readme.txt Uninstall.exe; do
  [ -f "$program/$f" ] || fail "not installed: $f"
done
for f in daodejing.txt english.txt lunyu.txt shiwen.txt; do
  [ -f "$program/mottoes/$f" ] || fail "motto file not installed: mottoes/$f"
done
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Velmora.lnk' -print -quit)
[ -n "$menu" ] || fail "no Start-menu entry Velmora.lnk"
echo "Start-menu entry: ${menu#"$WINEPREFIX"/}"
grep -q 'velmora.exe' "$menu" || fail "the Start-menu entry does not name velmora.exe"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' 2>/dev/null |
  grep -q 'UninstallString' || fail "no uninstall entry in the registry"

# The installed program in a virtual desktop: its main window comes up and is shot.
wine explorer /desktop=velmora,1024x768 'C:\Program Files\Velmora\velmora.exe' >/dev/null 2>&1 &
main=
for _ in $(seq 600); do
  for w in $(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null); do
    [ "$(xwininfo -id "$w" | sed -n 's/ *Width: //p')" -ge 300 ] && main=$w
  done
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "the installed velmora.exe showed no main window within 60 s"
echo "main window after $((SECONDS - start)) s: $(xwininfo -id "$main" | sed -n 's/ *-geometry //p')"
sleep 3 # the canvas and the toolbar pictures are painted after the window maps
import -window root "$out/windows-main-window.png"
echo "screenshot: $out/windows-main-window.png"
wineserver -k || true
sleep 1

wine 'C:\Program Files\Velmora\Uninstall.exe' /S || fail "the uninstaller ended with exit code $?"
wineserver -w
# the uninstaller copies itself to a temporary folder and runs from there
for _ in $(seq 100); do [ -f "$program/velmora.exe" ] || break; sleep 0.1; done
wineserver -w
[ ! -f "$program/velmora.exe" ] || fail "velmora.exe is still installed after the uninstall"
[ ! -d "$program" ] || fail "the program's folder is left behind: $(ls -A "$program")"
[ ! -f "$menu" ] || fail "the Start-menu entry is left behind"
echo "installed, started and uninstalled in $((SECONDS - start)) s"
