"""The auto-switch timer in real time, with the minute shortened to MINUTE seconds (the
timer's rules are tested against a fake clock in the unit tests): with AutoSwitchInterval 1
a motto cycle runs about a minute after the program hides in the tray, and none runs while
the window is shown again."""

import time

from velmora_e2e.session import MOTTO_WALLPAPER, check, run, start_velmora, stop, wait_for
from velmora_e2e.pictures import file_digest
from velmora_e2e.store import DESKTOP_KEY, SETTINGS_KEY, dword, seed_switching, string_value
from velmora_e2e.x11 import click_tray, main_window, tray_icon, window_visible


MINUTE = 5.0  # seconds


def line_number():
    return dword(SETTINGS_KEY, "CurrentFileLineNumber")


def published():
    """What a cycle changes: the motto's line number and the installed bitmap."""
    return line_number(), file_digest(MOTTO_WALLPAPER)


def test():
    seed_switching(1)

    proc = start_velmora({"VELMORA_MINUTE_MSECS": str(int(MINUTE * 1000))})
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        tray_icon()
        time.sleep(1.0)  # start-up stores the line number it shows
        before = published()
        check(before[0] is not None and before[1] is not None, "nothing to compare with")

        # Hidden: the timer runs and the first tick comes after a minute.
        click_tray()
        wait_for(lambda: not window_visible(wid), what="the window to hide")
        hidden_at = time.monotonic()
        wait_for(lambda: published()[0] != before[0], timeout=MINUTE * 3, interval=0.1,
                 what="a cycle within three minutes of hiding")
        ticked_after = time.monotonic() - hidden_at
        print("first cycle %.1f s after hiding" % ticked_after)
        check(ticked_after >= MINUTE * 0.8, "the cycle came after %.1f s, not after a minute"
              % ticked_after)
        wait_for(lambda: published()[1] != before[1], timeout=10.0,
                 what="MottoWallpaper.bmp to be written by the cycle")
        check(published()[0] > before[0], "the tick did not move forward")
        check(string_value(DESKTOP_KEY, "Wallpaper") == MOTTO_WALLPAPER,
              "the tick did not install MottoWallpaper.bmp")
        time.sleep(1.0)  # let the cycle finish writing
        after_tick = published()

        # Shown through the icon: the timer stops; no cycle for over a minute.
        click_tray()
        wait_for(lambda: window_visible(wid), what="the window to show")
        shown_at = time.monotonic()
        while time.monotonic() - shown_at < MINUTE * 2.5:
            now = published()
            check(now == after_tick, "a cycle ran %.1f s after the window was shown: %s -> %s"
                  % (time.monotonic() - shown_at, after_tick[0], now[0]))
            check(proc.poll() is None, "velmora ended")
            time.sleep(0.2)
        check(window_visible(wid), "the window hid by itself")
    finally:
        stop(proc)


run(test)
