#!/bin/bash
# Screenshots of the Windows installer's pages under Wine, walked through as a user would with
# the keyboard (Enter takes the default button: Next, I Agree, Install, Finish with "Run
# Velmora" ticked), then of the installed program that the finish page starts (its icon in the
# title bar, the taskbar and the notification area), of its shortcut's icon and Start-menu
# entry, and of the uninstaller's pages and its question about the settings. In English or
# Chinese: the installer speaks the language of the user's Windows. For looking at (they are
# kept in packaging/screenshots/windows/), not a test.
#   packaging/windows-installer-shots.sh <build-windows> <folder for the PNGs> [en|zh]
# <build-windows> is the cross-build: its installer (packed when missing) and
# velmora-run-limited.exe, which starts the installer as a normal user: Wine gives every
# program an administrator's token, and the finish page offers to start Velmora only to a
# non-elevated installer. zh needs the zh_CN locale source (Debian's locales package): the
# locale is compiled into the throw-away folder, nothing on the machine changes.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
language=${3:-en}
limited=$build/packaging/velmora-run-limited.exe
[ -f "$limited" ] || { echo "no $limited: build the cross-build first" >&2; exit 1; }
installer=$(ls -t "$build"/Velmora-*-win64.exe 2>/dev/null | head -n1) || true
if [ -z "$installer" ]; then
  (cd "$build" && cpack -G NSIS >/dev/null)
  installer=$(ls -t "$build"/Velmora-*-win64.exe | head -n1)
fi
mkdir -p "$out"
export VELMORA_WINE_XVFB=1 VELMORA_WINE_SCREEN=1024x768x24
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../scripts/wine-env.sh"
unset LC_ALL LC_MESSAGES LANGUAGE
case $language in
  en) export LANG=C.UTF-8 ;;
  zh)
    # Wine takes the user's language from the C library's locale, which must exist
    mkdir -p "$tmp/locale"
    localedef -i zh_CN -f UTF-8 "$tmp/locale/zh_CN.UTF-8"
    export LOCPATH=$tmp/locale
    export LANG=zh_CN.UTF-8 2>/dev/null # bash itself has no such locale, Wine does
    ;;
  *) echo "language $language: en or zh" >&2; exit 2 ;;
esac
wine_prefix_ready
# Windows links a CJK face behind its dialog and caption fonts, so an English Windows shows the
# Chinese words too (退出 on the welcome page, the program's Chinese window titles); Wine only
# when told: the Song face of Debian's fonts stands in for SimSun.
cp /usr/share/fonts/truetype/arphic/uming.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif'; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$face" /t REG_MULTI_SZ /d 'uming.ttc,AR PL UMing CN' /f >/dev/null 2>&1
done
user_win="C:\\users\\$(basename "$(wine_user_folder)")"
program=$(wine_user_folder)/AppData/Local/Programs/Velmora
# Every program of the prefix in one virtual desktop, the installer, the program it starts and
# explorer's windows alike.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shots /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shots /d 1024x768 /f >/dev/null 2>&1

# The newest visible window whose name matches $1 and is at least $2 pixels wide, within 60 s.
wait_window() {
  local w
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$(xwininfo -id "$w" | sed -n 's/ *Width: //p')" -ge "${2:-1}" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
# Window $1 with its frame, as WxH+X+Y on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{printf "%dx%d+%d+%d", w, h, x, y}'
}
# The whole screen, or the window $2.
shot() {
  local file=$out/$language-$1.png
  if [ -n "${2:-}" ]; then
    import -window root -crop "$(geometry "$2")" +repage "$file"
  else
    import -window root "$file"
  fi
  echo "$file"
}
# Keys typed into window $1 through the X test extension, as from a keyboard.
# Wine paints the captions inactive all the same: it takes its foreground from no X event here.
press() {
  xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key "${@:2}"
}

cp "$installer" "$limited" "$WINEPREFIX/drive_c/"
cd "$WINEPREFIX/drive_c"
wine explorer /desktop=shots,1024x768 >/dev/null 2>&1 &
wine "$(basename "$limited")" "$(basename "$installer")" >/dev/null 2>&1 &
setup=$(wait_window '^Velmora .')
sleep 2
shot 1-welcome "$setup"
press "$setup" Return && sleep 2 && shot 2-licence "$setup"
press "$setup" Return && sleep 2 && shot 3-location "$setup"
# The copying takes a second or two: frames until the uninstaller is written, the middle one
# kept, then the finish page follows by itself.
press "$setup" Return
frames=()
for i in $(seq 300); do
  [ -f "$program/Uninstall.exe" ] && break
  import -window root "$tmp/frame-$i.png" && frames+=("$tmp/frame-$i.png")
done
[ ${#frames[@]} -gt 0 ] || { echo "no frame of the copying" >&2; exit 1; }
cp "${frames[$((${#frames[@]} / 2))]}" "$tmp/installing.png"
convert "$tmp/installing.png" -crop "$(geometry "$setup")" +repage "$out/$language-4-installing.png"
echo "$out/$language-4-installing.png (frame $((${#frames[@]} / 2 + 1)) of ${#frames[@]})"
sleep 3
shot 5-finish "$setup"
press "$setup" Return
main=$(wait_window '^Velmora$' 300)
sleep 4 # the canvas, the toolbar's pictures and the notification-area icon come after the map
shot 6-program
# the icons where the program shows them, three times enlarged: the title bar's corner and the
# notification area at the screen's bottom right
corner=$(geometry "$main" | awk -F+ '{printf "+%d+%d", $2, $3 + 3}')
convert "$out/$language-6-program.png" \( -clone 0 -crop "160x24$corner" +repage \) \
  \( -clone 0 -crop 120x24+904+744 +repage \) -delete 0 -scale 300% +append \
  "$out/$language-6-program-icons.png"
wineserver -k || true
sleep 1

# The shortcut's icon: Wine's desktop draws the icons of the shortcuts on the Desktop (its
# Start menu draws none), so the installer's Start-menu entry goes there too; the program runs
# in the notification area, its window closed, and the Start menu is opened at the entry.
menu=$(find "$(wine_user_folder)" -path '*Start Menu*' -name Velmora.lnk -print -quit)
cp "$menu" "$(wine_user_folder)/Desktop/"
wine explorer /desktop=shots,1024x768 >/dev/null 2>&1 &
(wine "$user_win\\AppData\\Local\\Programs\\Velmora\\velmora.exe" >/dev/null 2>&1 &) # no "Killed" at the end
main=$(wait_window '^Velmora$' 300)
sleep 3
press "$main" alt+F4 # asks whether to quit: its default, to the notification area
sleep 2
press "$(wait_window '关闭程序')" Return
sleep 2
xdotool mousemove 25 758 click 1 # Start
sleep 1.5
# the menu: explorer's pop-up at the desktop's left edge, above the taskbar; Programs is its
# first item, the entry the first of the submenu beside it
read -r width top < <(xwininfo -root -tree | awk '/"explorer.exe"/ && $0 ~ /[0-9]+x[0-9]+\+0\+[0-9]+ / {
  for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+0\+[0-9]+$/) { split($i, g, /[x+]/)
    if (g[1] < 300 && g[4] > 400) print g[1], g[4] } }' | tail -n1)
xdotool mousemove 40 $((top + 12)) # Programs
sleep 1.5
xdotool mousemove $((width + 40)) $((top + 12)) # the entry
sleep 1.5
shot 7-shortcut-and-start-menu
wineserver -k || true
sleep 1
rm "$(wine_user_folder)/Desktop/Velmora.lnk"

wine "$user_win\\AppData\\Local\\Programs\\Velmora\\Uninstall.exe" >/dev/null 2>&1 &
remove=$(wait_window '^Velmora .')
sleep 2
shot 8-uninstall-confirm "$remove"
press "$remove" Return
question=
for _ in $(seq 300); do
  for w in $(xdotool search --onlyvisible --name '^Velmora .' 2>/dev/null); do
    [ "$w" != "$remove" ] && question=$w
  done
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || { echo "no question about the settings" >&2; exit 1; }
sleep 1
shot 9-uninstall-settings-question "$remove"
press "$question" y # Yes: remove them (Enter would keep them)
sleep 3
shot 10-uninstall-done "$remove"
wineserver -k || true
echo "screenshots in $out"
