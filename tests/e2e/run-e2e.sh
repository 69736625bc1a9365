#!/bin/bash
# Runs one end-to-end test on a real X display of its own:
# Xvfb -noreset, openbox, trayer, a D-Bus session with the accessibility bus, and a temporary
# HOME with its XDG folders. Everything started here is stopped on exit, pass or fail.
#   run-e2e.sh <velmora-binary> <test-script> [args...]
set -uo pipefail

VELMORA_BIN=$1
TEST=$2
shift 2

WORK=$(mktemp -d /tmp/velmora-e2e.XXXXXX)
PIDS=()

cleanup() {
    local status=$?
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[$i]}" 2>/dev/null
    done
    [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
    sleep 0.2
    for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
    if [ "$status" -ne 0 ] && [ -d "$WORK/shots" ]; then
        echo "screenshots kept in $WORK/shots"
    else
        rm -rf "$WORK"
    fi
    exit "$status"
}
trap cleanup EXIT INT TERM

export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
    "$HOME/Documents" "$HOME/Desktop" "$HOME/Pictures" "$WORK/shots"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/user-dirs.dirs" <<DIRS
XDG_DESKTOP_DIR="\$HOME/Desktop"
XDG_DOCUMENTS_DIR="\$HOME/Documents"
XDG_PICTURES_DIR="\$HOME/Pictures"
DIRS

unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY SESSION_MANAGER
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
export NO_AT_BRIDGE=0
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# A test names its screen and whether a tray host runs in its first lines:
#   # e2e-screen: 800x600        # e2e-tray: none
SCREEN=$(sed -n 's/^# e2e-screen: *\([0-9]*x[0-9]*\).*/\1/p' "$TEST" | head -n1)
SCREEN=${SCREEN:-1280x800}
TRAY=$(sed -n 's/^# e2e-tray: *\([a-z]*\).*/\1/p' "$TEST" | head -n1)
TRAY=${TRAY:-trayer}

# The server picks a free display itself and writes its number to fd 3, so runs started
# at the same moment never share one display.
Xvfb -displayfd 3 -noreset -screen 0 "${SCREEN}x24" -nolisten tcp 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
done
DISPLAY_NUM=$(head -n1 "$WORK/display" 2>/dev/null)
[ -n "$DISPLAY_NUM" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS

if [ -x /usr/libexec/at-spi-bus-launcher ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
    PIDS+=($!)
fi

openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
if [ "$TRAY" = trayer ]; then
    trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
        --transparent false --tint 0x404040 >"$WORK/trayer.log" 2>&1 &
    PIDS+=($!)
fi
sleep 1

export VELMORA_BIN E2E_WORK="$WORK"
export E2E_SHOTS="$WORK/shots"
/usr/bin/python3 "$TEST" "$@"
