"""Without a desktop of its own the X11 root window shows the wallpaper. A picture another
root setter put there stays at start-up and is recorded as a copy of its pixels; "写入座右铭"
and "应用壁纸" put the composed bitmap on the root pixel for pixel, "恢复原来壁纸" brings the
earlier picture back pixel for pixel."""

import os
import subprocess

from velmora_e2e.accessibility import app, click, find
from velmora_e2e.pictures import differing_pixels, make_picture, read_bmp
from velmora_e2e.session import MOTTO_WALLPAPER, check, run, start_velmora, stop, wait_for
from velmora_e2e.store import DESKTOP_KEY, SETTINGS_KEY, seed_store, string_value
from velmora_e2e.x11 import (hide_window, root_property, save_shot, screen_picture, show_window,
                             viewable_windows, wait_window)


def root_names(fragment):
    return fragment in root_property("_VELMORA_WALLPAPER")


def test():
    picture = make_picture("pic.jpg", 1000, 600)
    stale = make_picture("stale.jpg", 300, 200)
    # A store from an earlier session names a picture the root no longer shows.
    seed_store({
        SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "MottoPosition": 4},
        DESKTOP_KEY: {"Wallpaper": stale, "TileWallpaper": "0", "WallpaperStyle": "2"},
    })
    subprocess.run(["hsetroot", "-fill", picture], check=True)
    before = screen_picture()
    env = dict(os.environ)
    env.pop("XDG_CURRENT_DESKTOP", None)
    proc = start_velmora(env)
    try:
        wid = wait_window("Velmora")
        velmora = app()
        # Start-up leaves the setter's picture and records a copy of it.
        copies = os.path.join(os.environ["XDG_DATA_HOME"], "velmora", "copied-pictures") + "/"
        wait_for(lambda: string_value(DESKTOP_KEY, "OriginalWallpaper").startswith(copies), 15,
                 what="OriginalWallpaper naming the copy of the root picture")
        copy = string_value(DESKTOP_KEY, "OriginalWallpaper")
        check(string_value(DESKTOP_KEY, "Wallpaper") == copy,
              "Wallpaper is %r" % string_value(DESKTOP_KEY, "Wallpaper"))
        draw = find(velmora, "写入座右铭", "push button")
        apply_ = find(velmora, "应用壁纸", "push button")
        restore = find(velmora, "恢复原来壁纸", "push button")

        hide_window(wid)
        check(differing_pixels(before, screen_picture(), exclude=viewable_windows()) == 0,
              "start-up changed the root")
        show_window(wid)

        click(draw)
        click(apply_)
        wait_for(lambda: string_value(DESKTOP_KEY, "Wallpaper") == MOTTO_WALLPAPER, 15,
                 what="Wallpaper naming MottoWallpaper.bmp")
        wait_for(lambda: root_names("MottoWallpaper.bmp"), 15, what="the bitmap on the root")
        bitmap = read_bmp(MOTTO_WALLPAPER)

        hide_window(wid)
        applied = screen_picture()
        save_shot("x11-root-after-apply")
        others = viewable_windows()  # the tray and anything else still on screen
        show_window(wid)
        check((bitmap.width, bitmap.height) == (applied.width, applied.height),
              "bitmap %dx%d, root %dx%d" % (bitmap.width, bitmap.height, applied.width,
                                            applied.height))
        wrong = differing_pixels(bitmap, applied, exclude=others)
        check(wrong == 0, "%d root pixels differ from MottoWallpaper.bmp" % wrong)
        # The motto sits in the middle of the work area: the root changed there, and there only.
        w, h = applied.width, applied.height
        middle = (w // 4, h // 4, w // 2, h // 2)
        check(differing_pixels(before, applied, region=middle, exclude=others) > 500,
              "no motto drawn in the middle of the root")
        for corner in ((0, 0, w // 5, h // 5), (w - w // 5, 0, w // 5, h // 5)):
            check(differing_pixels(before, applied, region=corner, exclude=others,
                                   tolerance=8) == 0, "the root changed away from the motto")

        click(restore)
        wait_for(lambda: string_value(DESKTOP_KEY, "Wallpaper") == copy, 15,
                 what="Wallpaper naming the earlier picture again")
        wait_for(lambda: root_names(copy), 15, what="the earlier picture on the root")
        hide_window(wid)
        restored = screen_picture()
        save_shot("x11-root-after-restore")
        show_window(wid)
        wrong = differing_pixels(before, restored, exclude=others)
        check(wrong == 0, "%d root pixels differ from the picture shown before" % wrong)
        check(string_value(DESKTOP_KEY, "OriginalWallpaper") == copy,
              "OriginalWallpaper changed by the restore")
    finally:
        stop(proc)


run(test)
