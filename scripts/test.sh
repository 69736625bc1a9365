#!/bin/bash
# Installs what Velmora needs, builds it with every compiler warning an error and runs every
# test with ctest (unit, widget, integration, e2e, desktops, system, fuzz replay, and lint:
# clang-tidy). Then it runs the `windows` tier under Wine; VELMORA_WINDOWS_TIER=0 leaves that out.
#
# The Windows side is made in the background while the Linux side builds and runs, at the lowest
# CPU and disk priority so the Linux tiers keep the machine: first the Windows SDK (built once per
# machine, see README), then, once the Linux build is done, the cross-build of Velmora and its
# installer. Its output goes to build-windows/background.log. A failing Linux tier does not stop
# the Windows tier; the script fails at the end if anything failed. Each stage's time is printed
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${VELMORA_WINDOWS_TIER:-1}

state=$(mktemp -d)
times=()
background=""
finish() {
    local rc=$?
    if [ -n "$background" ] && kill -0 "$background" 2>/dev/null; then
        echo "stopping the Windows build in the background (see $bg_log)"
        kill -- -"$background" 2>/dev/null || kill "$background" 2>/dev/null || true
        wait "$background" 2>/dev/null || true
    fi
    for f in sdk cross; do
        [ -f "$state/$f" ] && times+=("$(cat "$state/$f")")
    done
    rm -rf "$state"
    if [ ${#times[@]} -gt 0 ]; then
        echo "== time of each stage (wall clock; the background overlaps the Linux stages)"
        printf '   %s\n' "${times[@]}"
        printf '   %-36s %6d s\n' "in all" "$SECONDS"
    fi
    exit "$rc"
}
trap finish EXIT
trap 'exit 130' INT TERM

stage_line() { printf '%-36s %6d s' "$1" "$2"; }
timed() { # timed NAME COMMAND...: runs the command and notes its time, passing its status on
    local name=$1 t0=$SECONDS rc=0
    shift
    "$@" || rc=$?
    times+=("$(stage_line "$name" $((SECONDS - t0)))")
    return $rc
}

windows_in_background() {
    local t0=$SECONDS
    nice -n 19 ionice -c 3 -t scripts/build-windows.sh sdk
    stage_line "Windows SDK (background)" $((SECONDS - t0)) >"$state/sdk"
    # The cross-build takes the Linux build's icon renderer: it waits for that build.
    until [ -e "$state/linux-built" ]; do sleep 2; done
    t0=$SECONDS
    VELMORA_WERROR=ON nice -n 19 ionice -c 3 -t scripts/build-windows.sh
    stage_line "Windows build, package (background)" $((SECONDS - t0)) >"$state/cross"
}

timed "install packages" scripts/install-deps.sh
if [ "$windows" = 1 ]; then
    mkdir -p build-windows
    bg_log=$PWD/build-windows/background.log
    echo "Windows SDK and build in the background, niced: $bg_log"
    # A process group of its own, so that it can be stopped whole.
    set -m
    windows_in_background </dev/null >"$bg_log" 2>&1 &
    background=$!
    set +m
fi
timed "configure" cmake --preset default -DVELMORA_WERROR=ON
timed "Linux build" cmake --build --preset default -j "$(nproc)"
touch "$state/linux-built"

failed=()
# ctest's slots follow the cores (the presets' counts are those of a 2-core machine): a slot a
# core for the Linux tiers, at least the presets' four, and one a core for Wine's (see README).
# Not more: the desktops tier starts whole sessions (GNOME Shell, Cinnamon, Plasma) with
# software rendering, and at two slots a core their start-up waits ran out.
cores=$(nproc)
slots=$((cores > 4 ? cores : 4))
timed "Linux tiers (ctest)" ctest --preset default -j "$slots" || failed+=("Linux tiers")
if [ "$windows" = 1 ]; then
    # The Linux tiers are done: the Windows build gets this script's priority back, so that on a
    # machine busy with other work it is not left only the idle time (lowering niceness needs
    # root; otherwise it stays low).
    renice "$(nice)" -g "$background" >/dev/null 2>&1 || true
    ionice -c 2 -P "$background" >/dev/null 2>&1 || true
    t0=$SECONDS
    if ! wait "$background"; then
        background=""
        tail -n 60 "$bg_log"
        echo "FAIL: the Windows SDK or cross-build in the background; its log: $bg_log"
        exit 1
    fi
    background=""
    times+=("$(stage_line "waiting for the Windows build" $((SECONDS - t0)))")
    timed "windows tier (ctest)" ctest --preset windows -L windows -j "$cores" ||
        failed+=("windows tier")
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
