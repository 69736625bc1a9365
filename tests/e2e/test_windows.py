"""The small windows: the About box from the toolbar closes with "确定"; a double-click on the
canvas shows the composed picture full-screen, and a key or a click closes it."""

import os
import subprocess
import time

from velmora_e2e.accessibility import app, click, extents, find, first, tray_menu_item, walk
from velmora_e2e.pictures import write_bmp
from velmora_e2e.session import PICTURES, check, run, start_velmora, stop, wait_exit, wait_for
from velmora_e2e.store import DESKTOP_KEY, seed_store
from velmora_e2e.x11 import (click_at, main_window, pixel, save_shot, screen_picture, screen_size,
                             window_geometry, window_visible)

WALLPAPER_RGB = (150, 60, 40)


def near(rgb, want, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def canvas_spot(velmora):
    """A point on the part of the canvas Image1 that its scroll box shows: Image1 is the one
    widget as large as the whole screen."""
    def find_canvas():
        for acc in walk(velmora):
            try:
                if acc.getRoleName() != "application" and extents(acc)[2:] == screen_size():
                    view = extents(acc.parent)
                    return view[0] + view[2] // 2, view[1] + view[3] // 2
            except Exception:
                pass
        return None
    return wait_for(find_canvas, what="the canvas")


def test():
    original = os.path.join(PICTURES, "original.bmp")
    write_bmp(original, 160, 100, WALLPAPER_RGB)
    seed_store({DESKTOP_KEY: {"Wallpaper": original, "TileWallpaper": "0",
                              "WallpaperStyle": "2"}})

    sw, sh = screen_size()
    proc = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        wx, wy, ww, wh = window_geometry(wid)
        # A spot on the status bar, inside the window: grey while the window is in front.
        spot = (wx + ww - 120, wy + wh - 6)
        wait_for(lambda: sum(pixel(*spot)) > 450, what="the window to be painted")
        velmora = app()

        # About box from the toolbar.
        click(find(velmora, "关于...", "push button"))
        about = find(velmora, "关于Velmora...")
        for text in ("Velmora", "版本: 1.2", "座右铭网站", "特别版", "联系作者:"):
            check(first(velmora, text) is not None, "the About box shows no '%s'" % text)
        ax, ay, aw, ah = extents(about)
        check(abs(ax + aw // 2 - sw // 2) <= 40 and abs(ay + ah // 2 - sh // 2) <= 60,
              "the About box is not centred: %d,%d %dx%d" % (ax, ay, aw, ah))
        time.sleep(0.3)  # let it paint
        save_shot("about-box")
        click(find(velmora, "确定", "push button"))
        wait_for(lambda: first(velmora, "关于Velmora...") is None, what="the About box to close")
        check(window_visible(wid), "the main window went away with the About box")

        # Preview: the canvas, the stretched wallpaper with the motto drawn on it, covers the
        # whole screen; the motto sits in the top right corner.
        click(find(velmora, "写入座右铭", "push button"))
        time.sleep(0.5)
        click_at(*canvas_spot(velmora), repeat=2)
        find(velmora, "预览壁纸")
        wait_for(lambda: near(pixel(*spot), WALLPAPER_RGB), timeout=5.0,
                 what="the preview to cover the main window with the canvas")
        check(near(pixel(sw // 2, sh // 2), WALLPAPER_RGB), "the screen's middle is not the canvas")
        corner = screen_picture((sw - 400, 10, 390, 60)).pixels()
        check(sum(1 for rgb in corner if sum(rgb) > 600) > 200,
              "the preview shows no motto in the top right corner")
        save_shot("preview")
        subprocess.run(["xdotool", "key", "shift"], check=True, timeout=10)  # any key closes
        wait_for(lambda: first(velmora, "预览壁纸") is None, what="a key to close the preview")
        wait_for(lambda: sum(pixel(*spot)) > 450, what="the main window to show again")

        # Again, closed by a click this time.
        click_at(*canvas_spot(velmora), repeat=2)
        find(velmora, "预览壁纸")
        wait_for(lambda: near(pixel(*spot), WALLPAPER_RGB), timeout=5.0,
                 what="the second preview")
        click_at(sw // 2, sh // 2)
        wait_for(lambda: first(velmora, "预览壁纸") is None, what="a click to close the preview")
        check(window_visible(wid) and proc.poll() is None, "the program went away with the preview")

        tray_menu_item("退出")
        code = wait_exit(proc, 10.0)
        check(code == 0, "velmora ended with exit code %s" % code)
    finally:
        stop(proc)


run(test)
