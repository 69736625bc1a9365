#!/bin/bash
# The Windows installer under Wine: checks it asks for no elevation and shows the project's
# licence, installs silently (/S) for the user alone, checks the program's folder under
# %LOCALAPPDATA%\Programs, the user's Start-menu entry and uninstall entry, Qt's Chinese texts
# in the installed layout, starts the installed Velmora in a Wine virtual desktop on Xvfb,
# waits for its main window and takes a screenshot, then uninstalls silently after an apply
# (the wallpaper values as the program records them, its login start and desktop shortcut) and
# checks the wallpaper is back, what Velmora made is gone and the settings are kept; installs
# again and uninstalls through the pages with Enter, which keeps the settings too.
# Throw-away WINEPREFIX and HOME.
#   packaging/windows-install-test.sh <Velmora-*-win64.exe> <folder for the screenshot>
#       <velmora-install-probe.exe> <LICENSE>
#   packaging/windows-install-test.sh <build folder> <folder ...> ...  packs the installer first
set -euo pipefail
installer=$(realpath "$1")
probe=$(realpath "$3")
licence=$(realpath "$4")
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
# A per-user install asks for no administrator rights: its manifest runs it as the user.
manifest_level() { wrestool -x --raw -t 24 "$1" | tr -d '\r\n' | grep -o 'requestedExecutionLevel level="[a-zA-Z]*"'; }
level=$(manifest_level "$installer") || fail "the installer has no requestedExecutionLevel"
[ "$level" = 'requestedExecutionLevel level="asInvoker"' ] ||
  fail "the installer asks for elevation: $level"
# The licence page's text: the file the installer's script gives its licence page.
script="$(dirname "$installer")/_CPack_Packages/win64/NSIS/project.nsi"
page=$(sed -n 's/^ *!insertmacro MUI_PAGE_LICENSE "\(.*\)"$/\1/p' "$script")
[ -n "$page" ] || fail "the installer has no licence page"
diff <(tr -d '\r' <"$page") "$licence" >/dev/null ||
  fail "the licence page does not show LICENSE: $(head -c 200 "$page")"
wine "$installer" /S || fail "the installer ended with exit code $?"
wineserver -w
echo "installed in $((SECONDS - start)) s"
user=$(wine_user_folder)
user_name=$(basename "$user")
[ ! -e "$WINEPREFIX/drive_c/Program Files/Velmora" ] || fail "installed for all users"
program="$user/AppData/Local/Programs/Velmora"
program_win="C:\\users\\$user_name\\AppData\\Local\\Programs\\Velmora"
for f in velmora.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
  Readme.txt Uninstall.exe translations/qtbase_zh_CN.qm; do
  [ -f "$program/$f" ] || fail "not installed: $f"
done
for f in daodejing.txt english.txt lunyu.txt shiwen.txt; do
  [ -f "$program/mottoes/$f" ] || fail "motto file not installed: mottoes/$f"
done
level=$(manifest_level "$program/Uninstall.exe") || fail "the uninstaller has no requestedExecutionLevel"
[ "$level" = 'requestedExecutionLevel level="asInvoker"' ] ||
  fail "the uninstaller asks for elevation: $level"
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Velmora.lnk' -print -quit)
[ -n "$menu" ] || fail "no Start-menu entry Velmora.lnk"
echo "Start-menu entry: ${menu#"$WINEPREFIX"/}"
[[ "$menu" == "$user/"* ]] || fail "the Start-menu entry is not the user's own"
grep -q 'velmora.exe' "$menu" || fail "the Start-menu entry does not name velmora.exe"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
wine reg query "HKCU\\$uninstall_key" 2>/dev/null | grep -q 'UninstallString' ||
  fail "no uninstall entry under HKEY_CURRENT_USER"
if wine reg query "HKLM\\$uninstall_key" >/dev/null 2>&1; then
  fail "an uninstall entry for all users under HKEY_LOCAL_MACHINE"
fi

# Qt's own texts in Chinese, from the installed catalogue, with the program's loader running
# where velmora.exe does.
cp "$probe" "$program/"
probe_exe="$program_win\\$(basename "$probe")"
wine "$probe_exe" cancel-text 'C:\cancel.txt' || fail "the translation probe failed"
cancel=$(cat "$WINEPREFIX/drive_c/cancel.txt")
[ "$cancel" = "取消" ] || fail "the installed program's Cancel button reads \"$cancel\", not 取消"
echo "Qt's Cancel button in the installed layout: $cancel"

# The installed program in a virtual desktop: its main window comes up and is shot.
wine explorer /desktop=velmora,1024x768 "$program_win\\velmora.exe" >/dev/null 2>&1 &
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

# What an apply leaves: the program's picture shown with the earlier one recorded, its login
# start, its desktop shortcut and its settings.
documents_win="C:\\users\\$user_name\\Documents"
convert -size 64x48 xc:navy "BMP3:$user/Documents/MottoWallpaper.bmp"
convert -size 64x48 xc:orange "BMP3:$user/Documents/earlier.bmp"
desk='HKCU\Control Panel\Desktop'
wine reg add "$desk" /v Wallpaper /d "$documents_win\\MottoWallpaper.bmp" /f >/dev/null 2>&1
wine reg add "$desk" /v OriginalWallpaper /d "$documents_win\\earlier.bmp" /f >/dev/null 2>&1
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg add "$run_key" /v Velmora /d "\"$program_win\\velmora.exe\" --autostart" /f >/dev/null 2>&1
wine reg add "$run_key" /v SomeoneElse /d 'C:\other.exe' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Quorvane\Velmora' /v FontSize /t REG_DWORD /d 36 /f >/dev/null 2>&1
wine "$probe_exe" shortcut "$program_win\\velmora.exe" || fail "the shortcut probe failed"
shortcut="$user/Desktop/Velmora.lnk"
[ -f "$shortcut" ] || fail "no desktop shortcut to uninstall"
rm "$program/$(basename "$probe")"
wineserver -w

wine "$program_win\\Uninstall.exe" /S || fail "the uninstaller ended with exit code $?"
wineserver -w
# the uninstaller copies itself to a temporary folder and runs from there
for _ in $(seq 100); do [ -f "$program/velmora.exe" ] || break; sleep 0.1; done
wineserver -w
[ ! -f "$program/velmora.exe" ] || fail "velmora.exe is still installed after the uninstall"
[ ! -d "$program" ] || fail "the program's folder is left behind: $(ls -A "$program")"
[ ! -f "$menu" ] || fail "the Start-menu entry is left behind"
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
wallpaper=$(reg_value "$desk" Wallpaper)
[ "$wallpaper" = "$documents_win\\earlier.bmp" ] ||
  fail "the uninstall left the wallpaper at \"$wallpaper\", not the recorded one"
[ -f "$user/Documents/MottoWallpaper.bmp" ] || fail "the uninstall removed MottoWallpaper.bmp"
[ ! -e "$shortcut" ] || fail "the desktop shortcut is left behind"
[ -z "$(reg_value "$run_key" Velmora)" ] || fail "the login start value is left behind"
[ -n "$(reg_value "$run_key" SomeoneElse)" ] || fail "another program's login start was removed"
[ -n "$(reg_value 'HKCU\Software\Quorvane\Velmora' FontSize)" ] ||
  fail "a silent uninstall removed the settings"
echo "uninstall: wallpaper back to $wallpaper, shortcut and login start removed, settings kept"

# The uninstaller's pages as a user goes through them with Enter: Uninstall, then the question
# about the settings, whose default button keeps them.
wine "$installer" /S || fail "the second install ended with exit code $?"
wineserver -w
wine explorer /desktop=uninstall,1024x768 "$program_win\\Uninstall.exe" >/dev/null 2>&1 &
# the visible windows named "Velmora …" (xdotool matches without case: the desktop is named
# otherwise): the uninstaller's page, then the question over it
uninstaller_windows() { xdotool search --onlyvisible --name '^Velmora .' 2>/dev/null || true; }
enter() { xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true; sleep 0.3; xdotool key Return; }
page=
for _ in $(seq 600); do page=$(uninstaller_windows | head -n1); [ -n "$page" ] && break; sleep 0.1; done
[ -n "$page" ] || fail "the uninstaller showed no page within 60 s"
sleep 1
enter "$page"
question=
for _ in $(seq 600); do
  question=$(uninstaller_windows | grep -vx "$page" | tail -n1) || true
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "the uninstaller asked nothing about the settings within 60 s"
sleep 1
enter "$question"
for _ in $(seq 300); do [ -d "$program" ] || break; sleep 0.1; done
import -window root "$out/windows-uninstall-pages.png" # what the pages show at the end
[ ! -d "$program" ] || fail "the uninstall by its pages left the program's folder"
[ -n "$(reg_value 'HKCU\Software\Quorvane\Velmora' FontSize)" ] ||
  fail "Enter at the question about the settings removed them"
wineserver -k || true
echo "uninstall by its pages: Enter at the question kept the settings"
echo "installed, started and uninstalled in $((SECONDS - start)) s"
