"""Interval 0 set from the tray menu's "选项..." while the program hides with the timer
running stops the automatic switching at once: no motto is published, no bitmap written."""

import time

from velmora_e2e.accessibility import (app, click, find, set_interval, showing,
                                       tray_menu_item)
from velmora_e2e.pictures import file_digest
from velmora_e2e.session import MOTTO_WALLPAPER, check, run, start_velmora, stop, wait_for
from velmora_e2e.store import SETTINGS_KEY, dword, seed_switching
from velmora_e2e.x11 import click_tray, main_window, tray_icon, window_visible


def published():
    return dword(SETTINGS_KEY, "CurrentFileLineNumber"), file_digest(MOTTO_WALLPAPER)


def test():
    seed_switching(1)
    proc = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        tray_icon()
        click_tray()
        wait_for(lambda: not window_visible(wid), what="the window to hide")

        tray_menu_item("选项...")
        velmora = app()
        dialog = find(velmora, "Velmora 选项设置", "dialog")
        click(find(dialog, "座右铭", "page tab"))
        set_interval(dialog, 0)
        click(find(dialog, "确定", "push button"))
        wait_for(lambda: not showing(dialog), 5, what="the dialog to close")
        check(dword(SETTINGS_KEY, "AutoSwitchInterval") == 0, "interval 0 was not stored")

        time.sleep(0.5)
        before = published()
        start = time.monotonic()
        while time.monotonic() - start < 6.0:
            now = published()
            check(now == before, "a motto was published %.1f s after interval 0: %s -> %s"
                  % (time.monotonic() - start, before, now))
            time.sleep(0.25)
        check(not window_visible(wid), "the window showed by itself")
        check(proc.poll() is None, "velmora ended")
    finally:
        stop(proc)


run(test)
