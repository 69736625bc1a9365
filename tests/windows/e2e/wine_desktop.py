"""Velmora under Wine, in a virtual desktop (explorer /desktop) on the test's own Xvfb: the
registry through `wine reg`, the program's windows as X children of the desktop window, the
taskbar's notification area, and the toolbar buttons found from the window's geometry (Wine
programs expose no accessibility tree to AT-SPI)."""

import ntpath
import os
import subprocess
import time

from velmora_e2e.session import SHOTS, check, wait_for
from velmora_e2e.x11 import click_at, screen_picture, window_geometry, window_visible

PROGRAM = os.environ["E2E_PROGRAM"]
DESKTOP_SIZE = tuple(int(v) for v in os.environ["E2E_DESKTOP"].split("x"))
USER_FOLDER = os.environ["E2E_USER_FOLDER"]  # C:\users\NAME in the prefix, as a host path
USER_WINDOWS = "C:\\users\\" + os.path.basename(USER_FOLDER)
DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
SETTINGS_KEY = "HKCU\\Software\\Quorvane\\Velmora"

# Wine's default window frame: a 4-pixel border and a 19-pixel caption above the client area.
FRAME, CAPTION = 4, 19
# Toolbar button centres in the client area: buttons 71 wide, 8-pixel separators, 72 high.
BUTTONS = {"刷新壁纸": 35, "写入座右铭": 264, "应用壁纸": 335, "恢复原来壁纸": 485}
TOOLBAR_MIDDLE = 36


def host_path(windows_path):
    """The host file behind a C:\\ path of the prefix (either separator)."""
    parts = windows_path.replace("/", "\\").split("\\")
    check(parts[0].upper() == "C:", "not a C: path: %r" % windows_path)
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts[1:])


def same_windows_path(a, b):
    return ntpath.normcase(ntpath.normpath(a)) == ntpath.normcase(ntpath.normpath(b))


# The registry ---------------------------------------------------------------------------------

def reg_add(key, name, value, kind="REG_SZ"):
    subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"],
                   check=True, capture_output=True)


def reg_values(key):
    """{name: (type, text)} of the key's values, as `wine reg query` lists them."""
    out = subprocess.run(["wine", "reg", "query", key], capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        if not line.startswith("    "):
            continue
        parts = line.strip().split("    ")
        parts = [p.strip() for p in parts if p.strip()]
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def desktop_values():
    values = reg_values(DESKTOP_KEY)
    return {name: values.get(name, (None, None))[1]
            for name in ("Wallpaper", "TileWallpaper", "WallpaperStyle", "OriginalWallpaper")}


# The desktop and the program -------------------------------------------------------------------

def start_desktop():
    """The virtual desktop, made the default for every program of the prefix, so that velmora
    started later with plain `wine` joins it and its exit code comes back through wine."""
    w, h = DESKTOP_SIZE
    reg_add("HKCU\\Software\\Wine\\Explorer", "Desktop", "velmora")
    reg_add("HKCU\\Software\\Wine\\Explorer\\Desktops", "velmora", "%dx%d" % (w, h))
    log = open(os.path.join(SHOTS, "explorer.log"), "ab")
    proc = subprocess.Popen(["wine", "explorer", "/desktop=velmora,%dx%d" % (w, h)], stdout=log,
                            stderr=log)
    wait_for(lambda: x_children(desktop=True), 30, what="the Wine desktop window")
    return proc


def start_program():
    log = open(os.path.join(SHOTS, "velmora.log"), "ab")
    return subprocess.Popen(["wine", PROGRAM], stdout=log, stderr=log)


def x_children(desktop=False):
    """[(wid, name, program, x, y, w, h)] of the Wine desktop's X children (or the desktop
    window itself with desktop=True), from `xwininfo -root -tree`."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                         text=True).stdout.splitlines()
    found = []
    for line in out:
        text = line.strip()
        if not text.startswith("0x"):
            continue
        wid = int(text.split()[0], 16)
        name = text.split('"')[1] if text.count('"') >= 2 and '(has no name)' not in text else ""
        program = text.split('("')[1].split('"')[0] if '("' in text else ""
        if desktop:
            if name.endswith("- Wine desktop"):
                found.append(wid)
            continue
        if program in ("velmora.exe", "explorer.exe"):
            try:
                x, y, w, h = window_geometry(wid)
            except KeyError:  # gone since the listing: Wine drops short-lived windows at start-up
                continue
            found.append((wid, name, program, x, y, w, h))
    return found


def main_window():
    for wid, name, program, x, y, w, h in x_children():
        if program == "velmora.exe" and name == "Velmora" and w >= 300 and h >= 300:
            return wid
    return None


def visible_main_window():
    wid = main_window()
    return wid if wid and window_visible(wid) else None


def click_button(wid, caption):
    x, y, _, _ = window_geometry(wid)
    click_at(x + FRAME + BUTTONS[caption], y + FRAME + CAPTION + TOOLBAR_MIDDLE)


# The taskbar and its notification area --------------------------------------------------------

def taskbar():
    """(x, y, w, h) of explorer's taskbar: the full-width strip at the desktop's bottom."""
    dw, dh = DESKTOP_SIZE
    for wid, _, program, x, y, w, h in x_children():
        if program == "explorer.exe" and w == dw and y + h == dh and h < 60 and window_visible(wid):
            return x, y, w, h
    return None


def explorer_windows():
    """Rectangles of explorer's visible windows on the desktop: the taskbar, its tooltips (not
    the shell's window behind everything, which shows the wallpaper)."""
    return [(x, y, w, h) for wid, _, program, x, y, w, h in x_children()
            if program == "explorer.exe" and 1 < w and (w, h) != DESKTOP_SIZE
            and window_visible(wid)]


def tray_icon():
    """(x, y, w, h) of the icon in the taskbar's notification area, found by its pixels: what
    differs from the taskbar's own colour at its right end."""
    bar = wait_for(taskbar, 20, what="the taskbar with the notification area")
    bx, by, bw, bh = bar
    strip = screen_picture((bx + bw - 80, by, 80, bh))
    background = strip.pixel(0, bh // 2)
    xs, ys = [], []
    for y in range(2, bh - 1):
        for x in range(strip.width):
            if strip.pixel(x, y) != background:
                xs.append(x)
                ys.append(y)
    check(xs, "no icon in the notification area")
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    global _icon
    _icon = bx + bw - 80 + x0, by + y0, x1 - x0 + 1, y1 - y0 + 1
    return _icon


_icon = None


def click_tray(button=1):
    """Clicks the icon where it was last seen: Wine's desktop paints a new wallpaper over the
    taskbar too, so the pixels there are not to be trusted after an apply."""
    x, y, w, h = _icon or tray_icon()
    click_at(x + w // 2, y + h // 2, button)


def expose_all():
    """Makes every window repaint (Wine's desktop leaves a new wallpaper over them)."""
    subprocess.run(["xrefresh"], check=False)
    time.sleep(0.5)


def popup_menu():
    """(wid, x, y, w, h) of velmora's open pop-up menu: a small window of the program."""
    for wid, name, program, x, y, w, h in x_children():
        if program == "velmora.exe" and 60 <= w < 300 and 60 <= h < 400 and window_visible(wid):
            return wid, x, y, w, h
    return None


def desktop_picture():
    w, h = DESKTOP_SIZE
    return screen_picture((0, 0, w, h))
