"""Helpers for the window and tray tests: frames, work area, key presses and the
preferences dialog's interval field."""

import os
import subprocess
import time

from velmora_e2e import (DESKTOP_KEY, HOME, MOTTO_WALLPAPER, SETTINGS_KEY, _tree_block, check,
                         click_at, extents, seed_store, wait_for, window_geometry, write_bmp)
from velmora_e2e_more import find, find_all


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True, timeout=10)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=10)


def frame_geometry(wid):
    """(x, y, w, h) of the window manager's frame around wid (the root's child that holds it)."""
    block = _tree_block(wid)
    check(block, "window %#x has no frame" % wid)
    return window_geometry(int(block[0].split()[0], 16))


def work_area():
    """(x, y, w, h) of _NET_WORKAREA's first desktop."""
    out = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], capture_output=True,
                         text=True).stdout
    numbers = [int(v.strip()) for v in out.split("=", 1)[1].split(",")[:4]]
    return tuple(numbers)


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def minimize(wid):
    """Asks the window manager to iconify wid, as its title-bar button does."""
    subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], check=False, timeout=10)
    time.sleep(0.5)


def activate(wid):
    """What a taskbar does for a minimised window: map it and give it the focus."""
    subprocess.run(["xdotool", "windowactivate", str(wid)], check=False, timeout=10)


def set_interval(dialog, minutes):
    """Types minutes into the field beside "自动切换座右铭:" on the page "座右铭"."""
    label = find(dialog, "自动切换座右铭:", "label")
    lx, ly, lw, lh = extents(label)
    fields = [s for s in find_all(dialog, role="spin button")
              if abs(extents(s)[1] + extents(s)[3] // 2 - (ly + lh // 2)) < 8
              and extents(s)[0] > lx]
    check(fields, "no spin field beside 自动切换座右铭:")
    x, y, w, h = extents(fields[0])
    click_at(x + w // 3, y + h // 2)
    key("ctrl+a")
    type_text(str(minutes))
    return fields[0]


def seed_switching(minutes):
    """A store for automatic switching every `minutes` whose desktop already shows our own
    bitmap, so that every cycle moves on to the next motto."""
    original = os.path.join(HOME, "Pictures", "original.bmp")
    write_bmp(original, 320, 200, (30, 110, 60))
    write_bmp(MOTTO_WALLPAPER, 64, 40, (200, 200, 200))
    seed_store({
        SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "CurrentFileLineNumber": 1,
                       "AutoSwitchInterval": minutes},
        DESKTOP_KEY: {"Wallpaper": MOTTO_WALLPAPER, "OriginalWallpaper": original,
                      "TileWallpaper": "0", "WallpaperStyle": "2"},
    })
