# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine: a throw-away folder $tmp holding
# the WINEPREFIX and HOME (wineboot never links the prefix's folders into a real home), removed
# with every Wine process of the prefix on exit; with VELMORA_WINE_XVFB=1 an X display of its
# own from Xvfb -displayfd (screen $VELMORA_WINE_SCREEN, default 1280x800x24).
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
export HOME=$tmp/home WINEPREFIX=$tmp/prefix XDG_CONFIG_HOME=$tmp/home/.config
export XDG_DATA_HOME=$tmp/home/.local/share XDG_CACHE_HOME=$tmp/home/.cache
# Wine's diagnostics for its user (no X display, no driver, a missing library) stay on.
export WINEDEBUG=${WINEDEBUG:--all,err+winediag} WINEARCH=win64
# no menu entries or file associations in the (temporary) home; no Mono or Gecko prompts
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$HOME"
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
if [ "${VELMORA_WINE_XVFB:-0}" = 1 ]; then
  Xvfb -displayfd 3 -screen 0 "${VELMORA_WINE_SCREEN:-1280x800x24}" -nolisten tcp \
    3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n1 "$tmp/display")
fi
# A booted prefix: a copy of $VELMORA_WINE_TEMPLATE (wine-run.sh --template) when there is one.
# wineboot links the user's Documents, Pictures... to the HOME it ran with, long gone for a
# template's copy: those become folders of their own.
wine_prefix_ready() {
  if [ -f "${VELMORA_WINE_TEMPLATE:-/nonexistent}/system.reg" ]; then
    cp -a "$VELMORA_WINE_TEMPLATE" "$WINEPREFIX"
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ] && [ ! -e "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
  else
    wine wineboot --init >/dev/null 2>&1
  fi
  # Wine's own fonts (Marlett draws the title-bar buttons), which Debian's Wine does not find
  # in fonts-wine's folder by itself
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wineserver -w
}
# The Windows user's own folder inside the prefix (C:\users\NAME).
wine_user_folder() {
  local users=$WINEPREFIX/drive_c/users
  find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public -print -quit
}
