"""A second start while the first instance hides in the notification area brings the first
back and ends at once with exit code 0, without a window of its own. Hidden both ways: by a
click on the tray icon and by minimising, which also ends hidden in the tray."""

import os
import subprocess
import time

from velmora_e2e.session import SHOTS, VELMORA, check, run, start_velmora, stop, wait_for
from velmora_e2e.x11 import (click_tray, main_window, pixel, save_shot, tray_icon,
                             window_geometry, window_visible, wm_state)


def windows_of(pid):
    out = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True,
                         text=True).stdout
    return out.split()


def second_start(first_wid):
    """Starts velmora again; returns (exit code, seconds it ran). Fails when the second
    process shows a window of its own or does not end within a second."""
    with open(os.path.join(SHOTS, "second.log"), "ab") as log:
        started = time.monotonic()
        second = subprocess.Popen([VELMORA], stdout=log, stderr=log)
        try:
            own_windows = []
            while second.poll() is None and time.monotonic() - started < 5.0:
                own_windows += windows_of(second.pid)
                time.sleep(0.02)
            elapsed = time.monotonic() - started
            check(second.poll() is not None, "the second start still runs after 5 s")
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
    print("second start ended with %d after %.2f s" % (second.returncode, elapsed))
    check(not own_windows, "the second start made windows of its own: %s" % own_windows)
    check(second.returncode == 0, "the second start ended with exit code %d"
          % second.returncode)
    check(elapsed < 1.0, "the second start took %.2f s to end" % elapsed)
    return second.returncode, elapsed


def status_bar_light(geometry):
    """True when the status bar's grey shows at the bottom right of the window's place."""
    x, y, w, h = geometry
    return sum(pixel(x + w - 120, y + h - 6)) > 450


def back_in_front(wid):
    wait_for(lambda: window_visible(wid), timeout=5.0,
             what="the first instance's window to come back")
    wait_for(lambda: status_bar_light(window_geometry(wid)), timeout=5.0,
             what="the window to be painted again")
    wait_for(lambda: wm_state(wid) == "Normal", timeout=5.0,
             what="the first instance's window to be in its normal state")
    active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                            text=True).stdout.strip()
    wait_for(lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                    text=True).stdout.strip() == str(wid),
             timeout=5.0, what="the window to be the active one (was %s)" % active)


def test():
    first = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        tray_icon()
        place = window_geometry(wid)
        wait_for(lambda: status_bar_light(place), what="the window to be painted")

        # Hidden through the tray icon.
        click_tray()
        wait_for(lambda: not window_visible(wid), what="the window to hide")
        check(wm_state(wid) != "Iconic", "hidden by the icon, the window is iconified")
        second_start(wid)
        back_in_front(wid)
        check(first.poll() is None, "the first instance ended")

        # Minimised: the program hides in the tray, not on a taskbar.
        subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], check=True,
                       timeout=10)
        wait_for(lambda: not window_visible(wid), what="the minimised window to hide")
        wait_for(lambda: wm_state(wid) != "Iconic", timeout=5.0,
                 what="the minimised window to end hidden in the tray, not iconified")
        check(tray_icon(wait=False) is not None, "the tray icon went away")
        # Nothing of the window stays on the screen (no empty frame left behind).
        wait_for(lambda: not status_bar_light(place), timeout=5.0,
                 what="the minimised window to leave the screen")
        save_shot("minimised-to-tray")
        second_start(wid)
        back_in_front(wid)
        save_shot("second-start-restored")

        # The first instance still answers its own icon afterwards.
        time.sleep(0.6)
        click_tray()
        wait_for(lambda: not window_visible(wid), what="the window to hide again")
        check(first.poll() is None, "the first instance ended")
    finally:
        stop(first)


run(test)
