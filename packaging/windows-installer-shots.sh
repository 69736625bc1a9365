#!/bin/bash
# Screenshots of the Windows installer's pages under Wine, walked through as a user would with
# the keyboard (Enter takes the default button: Next, I Agree, Install, Finish), then of the
# installed program that the finish page starts, then of the uninstaller's pages and its
# question about the settings. For the release notes and for looking at, not a test.
#   packaging/windows-installer-shots.sh <Velmora-*-win64.exe> <folder for the PNGs>
set -euo pipefail
installer=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
export VELMORA_WINE_XVFB=1 VELMORA_WINE_SCREEN=1024x768x24
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../scripts/wine-env.sh"
wine_prefix_ready

# The one visible top-level window whose name matches $1, within 60 s.
wait_window() {
  local w
  for _ in $(seq 600); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
shot() { sleep 2; import -window root "$out/$1.png"; echo "$out/$1.png"; }
press() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; xdotool key --window "$1" "$2"; }

wine explorer /desktop=setup,1024x768 "$(basename "$installer")" >/dev/null 2>&1 &
cp "$installer" "$WINEPREFIX/drive_c/" && cd "$WINEPREFIX/drive_c"
setup=$(wait_window 'Velmora')
shot 1-welcome
press "$setup" Return && shot 2-licence
press "$setup" Return && shot 3-folder
press "$setup" Return && shot 4-installing
for _ in $(seq 300); do
  # the finish page follows the copying by itself
  [ -n "$(find "$WINEPREFIX/drive_c/users" -name Uninstall.exe -path '*Programs/Velmora*')" ] && break
  sleep 0.2
done
shot 5-finish
press "$setup" Return # Finish, with "Run Velmora" ticked
wait_window '^Velmora$' >/dev/null
sleep 3
shot 6-installed-program
wineserver -k || true
sleep 1

user=$(basename "$(wine_user_folder)")
wine explorer /desktop=setup,1024x768 \
  "C:\\users\\$user\\AppData\\Local\\Programs\\Velmora\\Uninstall.exe" >/dev/null 2>&1 &
remove=$(wait_window 'Velmora')
shot 7-uninstall-confirm
press "$remove" Return
sleep 3
shot 8-uninstall-settings-question
question=$(xdotool search --onlyvisible --name 'Velmora' | tail -n1)
press "$question" Return # Yes
shot 9-uninstall-done
wineserver -k || true
echo "screenshots in $out"
