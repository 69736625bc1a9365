# e2e-tray: none
"""Without a notification area, minimising and "最小化到托盘" leave an ordinary minimised
window that can be brought back; when a tray host starts, minimising hides into its icon."""

import signal
import time

from velmora_e2e.accessibility import app, click, find
from velmora_e2e.session import check, run, start_velmora, stop, wait_for
from velmora_e2e.x11 import (activate, click_at, click_tray, close_box, minimize, save_shot,
                             shown_main_window, start_trayer, tray_icon, window_visible,
                             wm_state)


def test():
    proc = start_velmora()
    trayer = None
    try:
        wid = shown_main_window(settle=1.0)

        # Minimised by the window manager: an ordinary minimised window.
        minimize(wid)
        time.sleep(1.0)
        check(wm_state(wid) == "Iconic", "minimised without a tray, the window is %s, not "
              "Iconic" % wm_state(wid))
        activate(wid)
        wait_for(lambda: window_visible(wid), 5, what="the minimised window to come back")

        # The quit question's "最小化到托盘" minimises as well.
        time.sleep(0.5)
        click_at(*close_box(wid))
        save_shot("no-tray-quit-question")
        velmora = app()
        click(find(velmora, "最小化到托盘", "push button"))
        time.sleep(1.0)
        check(wm_state(wid) == "Iconic", "最小化到托盘 without a tray leaves the window %s"
              % wm_state(wid))
        check(proc.poll() is None, "velmora ended")
        activate(wid)
        wait_for(lambda: window_visible(wid), 5, what="the window to come back")
        save_shot("no-tray-restored")

        # A tray host appears: the icon docks and minimising hides into it.
        trayer = start_trayer("trayer-late.log")
        tray_icon(timeout=15)
        time.sleep(1.0)
        minimize(wid)
        wait_for(lambda: not window_visible(wid) and wm_state(wid) != "Iconic", 5,
                 what="minimising to hide into the new tray")
        click_tray()
        wait_for(lambda: window_visible(wid), 5, what="the icon to show the window")

        # The tray host goes away while hidden: the window comes back as a minimised one.
        click_tray()
        wait_for(lambda: not window_visible(wid), 5, what="the icon to hide the window")
        trayer.send_signal(signal.SIGTERM)
        trayer.wait(5)
        trayer = None
        wait_for(lambda: wm_state(wid) in ("Iconic", "Normal"), 10,
                 what="the hidden window to become reachable when the tray went away")
        check(proc.poll() is None, "velmora ended")
    finally:
        if trayer is not None:
            trayer.terminate()
            trayer.wait(5)
        stop(proc)


run(test)
