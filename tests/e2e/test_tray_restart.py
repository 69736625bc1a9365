# e2e-tray: none
"""An XEmbed tray (trayer) that starts after Velmora gets the icon within three seconds of
its start, and again each time it is killed and started anew."""

import signal
import time

from velmora_e2e.session import check, run, start_velmora, stop, wait_for
from velmora_e2e.x11 import (click_tray, save_shot, shown_main_window, start_trayer, tray_icon,
                             window_visible)

LATE = 3.0  # seconds from starting a tray to the icon in it (trayer itself takes some)


def test():
    proc = start_velmora()
    trayer = None
    try:
        wid = shown_main_window(settle=1.5)

        for round in ("late", "restarted", "restarted again"):
            started = time.monotonic()
            trayer = start_trayer()
            tray_icon(timeout=LATE + 5)
            took = time.monotonic() - started
            print("icon docked %.2f s after the %s trayer started" % (took, round))
            save_shot("tray-%s" % round.replace(" ", "-"))
            check(took <= LATE, "the icon took %.2f s to dock in the %s trayer" % (took, round))
            # Docked for real: its click hides and shows the window.
            click_tray()
            wait_for(lambda: not window_visible(wid), 5, what="the icon to hide the window")
            time.sleep(0.6)
            click_tray()
            wait_for(lambda: window_visible(wid), 5, what="the icon to show the window")
            trayer.send_signal(signal.SIGKILL)
            trayer.wait(5)
            trayer = None
            time.sleep(0.5)
        check(proc.poll() is None, "velmora ended")
    finally:
        if trayer is not None:
            trayer.kill()
            trayer.wait(5)
        stop(proc)


run(test)
