"""The notification-area icon: it docks in the tray, a left click hides and shows the window,
the menu's "下一条" publishes the next motto, the close box asks before hiding, and "退出"
ends the program after putting the earlier wallpaper back."""

import os
import time

from velmora_e2e.accessibility import app, click, extents, find, first, tray_menu_item
from velmora_e2e.pictures import file_digest, write_bmp
from velmora_e2e.session import (MOTTO_WALLPAPER, PICTURES, check, run, start_velmora, stop,
                                 wait_exit, wait_for)
from velmora_e2e.store import DESKTOP_KEY, SETTINGS_KEY, dword, seed_store, string_value
from velmora_e2e.x11 import (click_at, click_tray, close_box, main_window, save_shot,
                             screen_size, tray_icon, window_visible, wm_state)


def line_number():
    return dword(SETTINGS_KEY, "CurrentFileLineNumber")


def test():
    original = os.path.join(PICTURES, "original.bmp")
    write_bmp(original, 320, 200, (40, 90, 160))
    seed_store({
        SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "CurrentFileLineNumber": 1,
                       "RestoreWhenExit": 1},
        DESKTOP_KEY: {"Wallpaper": original, "TileWallpaper": "0", "WallpaperStyle": "2"},
    })

    proc = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")

        # Docked: the icon is an embedded window inside trayer, on the screen's bottom right.
        _, x, y, w, h = tray_icon()
        check(w >= 16 and h >= 16, "the tray icon is %dx%d" % (w, h))
        sw, sh = screen_size()
        check(x > sw - 100 and y > sh - 50,
              "the tray icon sits at %d,%d, not in the bottom right panel" % (x, y))
        save_shot("tray-docked", crop=(sw - 200, sh - 80, 200, 80))
        save_shot("tray-docked-full")

        # A left click hides, the next one shows again.
        click_tray()
        wait_for(lambda: not window_visible(wid), what="the window to hide on a tray click")
        check(wm_state(wid) != "Iconic", "hidden by the icon, the window must not be iconified")
        check(proc.poll() is None, "velmora ended when hidden")
        time.sleep(0.6)  # keep the two clicks apart from a double-click
        click_tray()
        wait_for(lambda: window_visible(wid), what="the window to show on a second tray click")

        # The first "下一条" finds a foreign wallpaper: the motto stays, our bitmap is installed.
        wait_for(lambda: string_value(DESKTOP_KEY, "OriginalWallpaper") == original,
                 what="OriginalWallpaper to record the starting wallpaper")
        start_line = line_number()
        check(start_line is not None, "no CurrentFileLineNumber in the store")
        check(not os.path.exists(MOTTO_WALLPAPER), "MottoWallpaper.bmp exists before any cycle")
        tray_menu_item("下一条")
        wait_for(lambda: string_value(DESKTOP_KEY, "Wallpaper") == MOTTO_WALLPAPER,
                 what="Wallpaper to name MottoWallpaper.bmp after the first cycle")
        first_digest = wait_for(lambda: file_digest(MOTTO_WALLPAPER), what="MottoWallpaper.bmp")
        check(line_number() == start_line,
              "the first cycle over a foreign wallpaper moved the motto (%s -> %s)"
              % (start_line, line_number()))
        with open(MOTTO_WALLPAPER, "rb") as f:
            check(f.read(2) == b"BM", "MottoWallpaper.bmp is not a BMP file")

        # The second one moves to the next motto and writes a new picture.
        tray_menu_item("下一条")
        wait_for(lambda: line_number() not in (None, start_line),
                 what="CurrentFileLineNumber to move on the second cycle")
        check(line_number() > start_line, "the line number went back: %s -> %s"
              % (start_line, line_number()))
        wait_for(lambda: file_digest(MOTTO_WALLPAPER) not in (None, first_digest),
                 what="MottoWallpaper.bmp to change on the second cycle")
        check(string_value(DESKTOP_KEY, "OriginalWallpaper") == original,
              "our own wallpaper replaced OriginalWallpaper")
        save_shot("tray-after-cycle")

        # The close box asks; "最小化到托盘" hides the program, which keeps running.
        click_at(*close_box(wid))
        velmora = app()
        dialog = find(velmora, "真到要关闭程序？")
        dx, dy, dw, dh = extents(dialog)
        check(abs(dx + dw // 2 - sw // 2) <= 40 and abs(dy + dh // 2 - sh // 2) <= 60,
              "the quit dialog is not centred on the screen: %d,%d %dx%d" % (dx, dy, dw, dh))
        check(first(velmora, "不要再询问了") is not None, "the dialog has no check box")
        check(first(velmora, "退出程序", "push button") is not None,
              "the dialog has no button 退出程序")
        save_shot("quit-dialog")
        check(dialog is not None and proc.poll() is None, "the close box ended the program")
        click(find(velmora, "最小化到托盘", "push button"))
        wait_for(lambda: not window_visible(wid), what="the window to hide after 最小化到托盘")
        wait_for(lambda: first(velmora, "真到要关闭程序？") is None,
                 what="the quit dialog to close")
        time.sleep(0.5)
        check(proc.poll() is None, "最小化到托盘 ended the program")
        check(tray_icon(wait=False) is not None, "the tray icon went away while hidden")

        # "退出" from the menu, while hidden, ends at once and restores the earlier wallpaper.
        tray_menu_item("退出")
        code = wait_exit(proc, 10.0)
        check(code == 0, "velmora ended with exit code %s after 退出" % code)
        check(string_value(DESKTOP_KEY, "Wallpaper") == original,
              "Wallpaper is %r after quitting, not the earlier %r"
              % (string_value(DESKTOP_KEY, "Wallpaper"), original))
        check(dword(SETTINGS_KEY, "RestoreWhenExit") == 1, "the settings key was lost")
    finally:
        stop(proc)


run(test)
