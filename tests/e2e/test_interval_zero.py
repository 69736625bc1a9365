"""Interval 0 set from the tray menu's "选项..." while the program hides with the timer
running stops the automatic switching at once: no motto is published, no bitmap written."""

import time

from velmora_e2e import (MOTTO_WALLPAPER, SETTINGS_KEY, check, click_tray, dword, file_digest,
                         main_window, run, start_velmora, stop, tray_icon, tray_menu_item,
                         wait_for, window_visible)
from velmora_e2e_more import app, click_acc, find, showing
from velmora_e2e_window import seed_switching, set_interval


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
        click_acc(find(dialog, "座右铭", "page tab"))
        set_interval(dialog, 0)
        click_acc(find(dialog, "确定", "push button"))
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
