"""velmora.exe in a Wine virtual desktop: the desktop shows a stretched picture; "写入座右铭"
and "应用壁纸" name MottoWallpaper.bmp in HKCU\\Control Panel\\Desktop\\Wallpaper, leave the
tiling and style values alone, and the desktop shows the bitmap pixel for pixel, the motto where
it differs from the picture; "恢复原来壁纸" puts the earlier name and the earlier screen back; the
notification-area icon hides and shows the window, and its menu's "退出" ends the program.

Wine gaps this test does not hide: Wine draws a stretched wallpaper centred, so the picture is
made the desktop's size; its desktop paints a new wallpaper over the windows on it until they
are exposed again, so the screen is read with the program's window hidden."""

import os
import subprocess
import time

from velmora_e2e.pictures import changed_box, differing_pixels, read_bmp, read_picture
from velmora_e2e.session import check, run, stop, wait_exit, wait_for
from velmora_e2e.x11 import click_at, save_shot, window_visible
from wine_desktop import (DESKTOP_KEY, DESKTOP_SIZE, USER_WINDOWS, click_button, click_tray,
                          desktop_picture, desktop_values, explorer_windows, expose_all, host_path,
                          main_window, popup_menu, reg_add, same_windows_path, start_desktop,
                          start_program, tray_icon, visible_main_window)

ORIGINAL = USER_WINDOWS + "\\Pictures\\original.bmp"
MOTTO_WALLPAPER = USER_WINDOWS + "\\Documents\\MottoWallpaper.bmp"


def make_original():
    """A picture the desktop's size, every region different, as a 24-bit BMP."""
    w, h = DESKTOP_SIZE
    path = host_path(ORIGINAL)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "%dx%d" % (w, h), "gradient:#2060c0-#c0e0a0",
                    "-fill", "#e03020", "-draw", "rectangle 0,0 %d,%d" % (w // 5, h // 5),
                    "-fill", "#f0c000", "-draw", "circle %d,%d %d,%d" % (w // 2, h // 2,
                                                                         w // 2 + h // 6, h // 2),
                    "-type", "truecolor", "BMP3:" + path], check=True)
    return read_picture(path)


def hide_by_tray(wid):
    click_tray()
    wait_for(lambda: not window_visible(wid), 15, what="the window to hide on a tray click")
    # off the icon, so its tooltip goes
    subprocess.run(["xdotool", "mousemove", str(DESKTOP_SIZE[0] // 2), "0"], check=True)
    time.sleep(1.0)  # the desktop repaints where the window was


def show_by_tray(wid):
    time.sleep(0.6)  # apart from the last click, so no double-click
    click_tray()
    wait_for(lambda: window_visible(wid), 15, what="the window to show on a tray click")
    time.sleep(0.5)


def test():
    picture = make_original()
    reg_add(DESKTOP_KEY, "Wallpaper", ORIGINAL)
    reg_add(DESKTOP_KEY, "TileWallpaper", "0")
    reg_add(DESKTOP_KEY, "WallpaperStyle", "2")
    desktop = start_desktop()
    proc = None
    try:
        # The desktop shows the picture before velmora starts: the screen reads back right.
        wait_for(lambda: differing_pixels(picture, desktop_picture()) == 0, 20,
                 what="the Wine desktop to show the starting picture")
        before = desktop_picture()
        start_values = desktop_values()

        proc = start_program()
        wid = wait_for(visible_main_window, 60, what="velmora's main window")
        time.sleep(2)  # the canvas is painted after the window maps
        save_shot("wine-main-window")
        tray_icon()  # seen now, while nothing has painted over the taskbar
        # Start-up records the picture shown and changes nothing else.
        wait_for(lambda: same_windows_path(desktop_values()["OriginalWallpaper"] or "", ORIGINAL),
                 20, what="OriginalWallpaper to record the starting picture")
        start_values["OriginalWallpaper"] = desktop_values()["OriginalWallpaper"]
        check(desktop_values() == start_values, "start-up changed the desktop's values: %r"
              % desktop_values())

        click_button(wid, "写入座右铭")
        time.sleep(1)
        click_button(wid, "应用壁纸")
        wait_for(lambda: (desktop_values()["Wallpaper"] or "").endswith("MottoWallpaper.bmp"), 20,
                 what="Wallpaper to name MottoWallpaper.bmp")
        values = desktop_values()
        # the name as Windows writes paths: another program reading the value gets it as is
        check(values["Wallpaper"] == MOTTO_WALLPAPER,
              "Wallpaper is %r, not %r" % (values["Wallpaper"], MOTTO_WALLPAPER))
        check(values["TileWallpaper"] == "0" and values["WallpaperStyle"] == "2",
              "apply changed the layout values: %r" % values)
        check(same_windows_path(values["OriginalWallpaper"], ORIGINAL),
              "OriginalWallpaper is %r" % values["OriginalWallpaper"])
        bitmap = read_bmp(host_path(values["Wallpaper"]))
        check((bitmap.width, bitmap.height) == DESKTOP_SIZE,
              "the bitmap is %dx%d, the desktop %dx%d" % ((bitmap.width, bitmap.height)
                                                         + DESKTOP_SIZE))

        hide_by_tray(wid)
        applied = desktop_picture()
        expose_all()
        save_shot("wine-applied-wallpaper", crop=(0, 0) + DESKTOP_SIZE)
        others = explorer_windows()  # the taskbar: only a strip of the desktop is left out
        check(sum(w * h for _, _, w, h in others) < DESKTOP_SIZE[0] * DESKTOP_SIZE[1] // 10,
              "explorer's windows cover the desktop: %r" % others)
        wrong = differing_pixels(bitmap, applied, exclude=others)
        check(wrong == 0, "%d desktop pixels differ from MottoWallpaper.bmp" % wrong)
        changed = differing_pixels(before, applied, exclude=others)
        check(changed > 500, "only %d pixels changed: no motto on the desktop" % changed)
        box = changed_box(before, bitmap)
        check(box is not None and (box[2] - box[0]) < DESKTOP_SIZE[0] // 2,
              "the picture changed outside the motto: %r" % (box,))
        show_by_tray(wid)

        click_button(wid, "恢复原来壁纸")
        wait_for(lambda: same_windows_path(desktop_values()["Wallpaper"] or "", ORIGINAL), 20,
                 what="Wallpaper to name the earlier picture again")
        check(desktop_values() == start_values, "restore left %r, not %r"
              % (desktop_values(), start_values))
        hide_by_tray(wid)
        restored = desktop_picture()
        expose_all()
        save_shot("wine-restored-wallpaper", crop=(0, 0) + DESKTOP_SIZE)
        wrong = differing_pixels(before, restored, exclude=explorer_windows())
        check(wrong == 0, "%d desktop pixels differ from the picture shown before" % wrong)

        # "退出", the menu's last item, from the icon's context menu while the window is hidden.
        click_tray(button=3)
        menu = wait_for(popup_menu, 10, what="the notification-area menu")
        save_shot("wine-tray-menu")
        _, mx, my, mw, mh = menu
        click_at(mx + mw // 3, my + mh - 12)
        code = wait_exit(proc, 20.0)
        check(code == 0, "velmora ended with exit code %s after 退出" % code)
        check(main_window() is None, "the main window outlived the program")
        check(desktop_values() == start_values, "quitting changed the desktop's values")
    finally:
        if proc is not None:
            stop(proc)
        stop(desktop)


run(test)
