# e2e-tray: none
"""登录时启动 in the tray menu writes the session's autostart entry; a login that runs it
before the panel is up ends with the icon in the tray and no window shown, the icon brings the
window; unticking removes the entry again. A login without any notification area ends, after
a wait, with a minimised window that can be reached."""

import os
import shlex
import signal
import subprocess
import time

from velmora_e2e.accessibility import tray_menu_item
from velmora_e2e.session import (HOME, SHOTS, check, run, start_velmora, stop, wait_exit,
                                 wait_for)
from velmora_e2e.x11 import (activate, click_tray, main_window, save_shot, start_trayer,
                             tray_icon, window_visible, windows_named, wm_state)

ENTRY = os.path.join(HOME, ".config", "autostart", "com.quorvane.velmora.desktop")


def entry_exec():
    """The Exec command of the autostart entry, split as a session's autostart splits it."""
    with open(ENTRY, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                # The key file's own escapes first, then the Exec quoting.
                value = line[len("Exec="):].rstrip("\n").replace("\\\\", "\\")
                return [a.replace("%%", "%") for a in shlex.split(value)]
    raise AssertionError("no Exec line in " + ENTRY)


def shown_windows():
    icon = tray_icon(wait=False)
    return [w for w in windows_named("Velmora") if not icon or w != icon[0]]


def quit_from_tray(proc):
    tray_menu_item("退出")
    check(wait_exit(proc, 10.0) == 0, "velmora did not end with exit code 0")


def test():
    trayer = start_trayer()
    proc = start_velmora()
    try:
        wait_for(main_window, what="the main window")
        tray_icon()
        check(not os.path.exists(ENTRY), "an autostart entry exists before any tick")
        tray_menu_item("登录时启动")
        wait_for(lambda: os.path.exists(ENTRY), 5, what="the autostart entry")
        command = entry_exec()
        print("autostart runs:", command)
        check(command[-1] == "--autostart", "the entry does not start hidden: %s" % command)
        quit_from_tray(proc)
        trayer.send_signal(signal.SIGTERM)
        trayer.wait(5)
        trayer = None

        # The login: the entry runs before the panel is there.
        log = open(os.path.join(SHOTS, "velmora-login.log"), "ab")
        proc = subprocess.Popen(command, stdout=log, stderr=log)
        time.sleep(3.0)
        check(proc.poll() is None, "velmora started by the entry ended")
        check(shown_windows() == [], "a window is shown while waiting for the tray")
        started = time.monotonic()
        trayer = start_trayer()
        tray_icon(timeout=10)
        print("icon docked %.2f s after the panel started" % (time.monotonic() - started))
        time.sleep(1.0)
        save_shot("login-icon-only")
        check(shown_windows() == [], "a window is shown after the tray came")
        click_tray()
        wid = wait_for(main_window, 5, what="the icon to bring the window")
        wait_for(lambda: window_visible(wid), 5, what="the window to be shown")

        # Unticked: the entry is gone, nothing else in the folder is touched.
        tray_menu_item("登录时启动")
        wait_for(lambda: not os.path.exists(ENTRY), 5, what="the autostart entry to go")
        quit_from_tray(proc)
        trayer.send_signal(signal.SIGTERM)
        trayer.wait(5)
        trayer = None

        # No notification area comes at all: after a wait the window turns up minimised (as
        # openbox maps a window first shown minimised, Normal or Iconic), never left hidden.
        proc = subprocess.Popen(command, stdout=log, stderr=log)
        started = time.monotonic()
        time.sleep(3.0)
        check(shown_windows() == [], "a window is shown while waiting for the tray")
        wid = wait_for(lambda: main_window() if wm_state(main_window() or 0) in
                       ("Iconic", "Normal") else None, 45, interval=0.5,
                       what="a reachable window without a tray")
        print("window %s after %.1f s without a tray" % (wm_state(wid),
                                                          time.monotonic() - started))
        activate(wid)
        wait_for(lambda: window_visible(wid), 5, what="the window to come back")
    finally:
        stop(proc)
        if trayer is not None:
            trayer.terminate()
            trayer.wait(5)


run(test)
