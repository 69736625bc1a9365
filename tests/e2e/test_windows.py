"""The small windows: the About box from the toolbar closes with "确定"; a double-click on the
canvas shows the composed picture full-screen, and a key or a click closes it."""

import os
import subprocess
import time

from velmora_e2e import (DESKTOP_KEY, HOME, check, click_at, click_named, extents, find_accessible,
                         main_window, pixel, pixels, run, save_shot, screen_size, seed_store,
                         start_velmora, stop, tray_menu_item, wait_accessible, wait_exit, wait_for,
                         window_geometry, window_visible, write_bmp)

WALLPAPER_RGB = (150, 60, 40)


def near(rgb, want, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def canvas_spot():
    """A point on the part of the canvas Image1 that its scroll box shows: Image1 is the one
    widget as large as the whole screen."""
    def find():
        from velmora_e2e import atspi_app
        app = atspi_app()
        stack = [app] if app else []
        while stack:
            acc = stack.pop()
            try:
                if acc.getRoleName() != "application" and extents(acc)[2:] == screen_size():
                    view = extents(acc.parent)
                    return view[0] + view[2] // 2, view[1] + view[3] // 2
            except Exception:
                pass
            try:
                stack += [acc.getChildAtIndex(i) for i in range(acc.childCount)]
            except Exception:
                pass
        return None
    return wait_for(find, what="the canvas")


def test():
    original = os.path.join(HOME, "Pictures", "original.bmp")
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

        # About box from the toolbar.
        click_named("关于...", "push button")
        about = wait_accessible("关于Velmora...")
        for text in ("Velmora", "版本: 1.2", "座右铭网站", "特别版", "联系作者:"):
            check(find_accessible(text) is not None, "the About box shows no '%s'" % text)
        ax, ay, aw, ah = extents(about)
        check(abs(ax + aw // 2 - sw // 2) <= 40 and abs(ay + ah // 2 - sh // 2) <= 60,
              "the About box is not centred: %d,%d %dx%d" % (ax, ay, aw, ah))
        time.sleep(0.3)  # let it paint
        save_shot("about-box")
        click_named("确定", "push button")
        wait_for(lambda: find_accessible("关于Velmora...") is None, what="the About box to close")
        check(window_visible(wid), "the main window went away with the About box")

        # Preview: the canvas, the stretched wallpaper with the motto drawn on it, covers the
        # whole screen; the motto sits in the top right corner.
        click_named("写入座右铭", "push button")
        time.sleep(0.5)
        click_at(*canvas_spot(), repeat=2)
        wait_accessible("预览壁纸")
        wait_for(lambda: near(pixel(*spot), WALLPAPER_RGB), timeout=5.0,
                 what="the preview to cover the main window with the canvas")
        check(near(pixel(sw // 2, sh // 2), WALLPAPER_RGB), "the screen's middle is not the canvas")
        corner = pixels(sw - 400, 10, 390, 60)
        check(sum(1 for rgb in corner if sum(rgb) > 600) > 200,
              "the preview shows no motto in the top right corner")
        save_shot("preview")
        subprocess.run(["xdotool", "key", "shift"], check=True, timeout=10)  # any key closes
        wait_for(lambda: find_accessible("预览壁纸") is None, what="a key to close the preview")
        wait_for(lambda: sum(pixel(*spot)) > 450, what="the main window to show again")

        # Again, closed by a click this time.
        click_at(*canvas_spot(), repeat=2)
        wait_accessible("预览壁纸")
        wait_for(lambda: near(pixel(*spot), WALLPAPER_RGB), timeout=5.0,
                 what="the second preview")
        click_at(sw // 2, sh // 2)
        wait_for(lambda: find_accessible("预览壁纸") is None, what="a click to close the preview")
        check(window_visible(wid) and proc.poll() is None, "the program went away with the preview")

        tray_menu_item("退出")
        code = wait_exit(proc, 10.0)
        check(code == 0, "velmora ended with exit code %s" % code)
    finally:
        stop(proc)


run(test)
