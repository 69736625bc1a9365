# e2e-tray: none
"""A Plasma login where Velmora starts before plasmashell is on the bus (autostarted programs
race the panel; plasmashell restarting): no error box, the window shows (or, with --autostart,
waits hidden), and once plasmashell is up the canvas shows Plasma's own wallpaper, read into
the store and the status bar. "刷新壁纸" pressed while plasmashell is away still reports it."""

import os
import subprocess
import time

from velmora_e2e.accessibility import app, click, extents, find, find_all, main_window_acc
from velmora_e2e.hosts import Plasma, screen_with_panels
from velmora_e2e.pictures import differing_pixels, read_picture
from velmora_e2e.session import Failure, check, run, start_velmora, stop, wait_for
from velmora_e2e.store import DESKTOP_KEY, store_text, string_value
from velmora_e2e.x11 import (key, main_window, save_shot, window_geometry, window_visible,
                             windows_named)

SHELL_ALLOWANCE = 240  # seconds for kded5 and plasmashell to come up on a loaded machine
PATCH = (0, 0, 160, 48)  # top-left of the desktop: Plasma's picture, never under our window


def error_boxes():
    """Shown windows captioned "Velmora" other than the main window: our message boxes."""
    main = main_window()
    return [w for w in windows_named("Velmora") if w != main and window_geometry(w)[2] < 700]


def check_no_box(what):
    boxes = error_boxes()
    if boxes:
        save_shot("error-box-" + what.replace(" ", "-"))
        texts = []
        try:
            for acc in find_all(app(timeout=2), role="label"):
                texts.append(acc.name)
        except Failure:
            pass
        raise Failure("%s: a message box is shown: %s" % (what, " | ".join(texts)))


def refresh_reports_error(velmora):
    """"刷新壁纸" while plasmashell is away: the error box as ever, dismissed with Return."""
    click(find(velmora, "刷新壁纸", "push button"))
    wait_for(error_boxes, 10, what="the error box of 刷新壁纸 without plasmashell")
    texts = [a.name for a in find_all(app(timeout=5), role="label")]
    check(any("org.kde.plasmashell" in t for t in texts),
          "the box does not name plasmashell: %s" % texts)
    key("Return")
    wait_for(lambda: not error_boxes(), 5, what="the error box to close")


def plasma_wallpaper():
    """The picture the store names once the refresh has read it from plasmashell (its default
    is a wallpaper package, a folder)."""
    shown = string_value(DESKTOP_KEY, "Wallpaper") or ""
    return shown if shown.startswith("/usr/share/wallpapers/") and os.path.exists(shown) else None


def shell_answers():
    """plasmashell on the bus with its desktops laid out."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.plasmashell",
                          "--object-path", "/PlasmaShell", "--method",
                          "org.kde.PlasmaShell.evaluateScript",
                          "print(desktops().length)"], capture_output=True, text=True)
    return out.returncode == 0 and "'0" not in out.stdout and "'" in out.stdout


def wait_shell_read(plasma, what):
    """Starts Plasma and waits, watching for message boxes all along, for the store to name
    its picture; gives the seconds from plasmashell answering to the store naming it."""
    plasma.start()
    began = time.monotonic()
    answered = None
    while time.monotonic() - began < SHELL_ALLOWANCE:
        check_no_box(what)
        plasma.check_running()
        if answered is None and shell_answers():
            answered = time.monotonic()
        picture = plasma_wallpaper()
        if picture:
            took = time.monotonic() - (answered or began)
            print("%s: Plasma's picture read %.2f s after plasmashell answered" % (what, took))
            return picture
        time.sleep(0.2)
    save_shot("no-picture-" + what.replace(" ", "-"))
    raise Failure("%s: the store names %r %d s after Plasma started (plasmashell %s)"
                  % (what, string_value(DESKTOP_KEY, "Wallpaper"), SHELL_ALLOWANCE,
                     "answered" if answered else "never answered"))


def canvas_origin(velmora):
    """Screen position of the canvas's top-left pixel, the canvas view scrolled to its start:
    the left of its horizontal scroll bar, the top of its vertical one (below the editor's)."""
    bars = find_all(main_window_acc(velmora), role="scroll bar")
    horizontal = [extents(b) for b in bars if extents(b)[2] > extents(b)[3]]
    vertical = [extents(b) for b in bars if extents(b)[3] > extents(b)[2]]
    check(horizontal and vertical, "the canvas view has no scroll bars")
    return horizontal[0][0], max(vertical, key=lambda e: e[1])[1]


def canvas_shows_plasma(velmora, wid):
    """The canvas's top-left against Plasma's own desktop at the same place: the same picture,
    laid out alike (the two scaling filters differ a little)."""
    x, y = canvas_origin(velmora)
    px, py, pw, ph = PATCH
    canvas = read_picture(subprocess.run(["import", "-window", str(wid), "ppm:-"],
                                         capture_output=True, check=True).stdout, "ppm")
    gx, gy, _, _ = window_geometry(wid)
    canvas = read_picture(subprocess.run(
        ["convert", "ppm:-", "-crop", "%dx%d+%d+%d" % (pw, ph, x - gx + px, y - gy + py),
         "+repage", "ppm:-"], input=_ppm(canvas), capture_output=True, check=True).stdout,
        "ppm")
    desktop = screen_with_panels(PATCH)
    colours = len(set(desktop.pixels()))
    check(colours > 20, "Plasma's desktop shows %d colours only at %s" % (colours, PATCH))
    differing = differing_pixels(canvas, desktop, tolerance=24)
    return differing <= pw * ph // 10, differing


def _ppm(picture):
    return b"P6\n%d %d\n255\n" % (picture.width, picture.height) + bytes(picture.rgb)


def shown_window(plasma):
    """The main window shown at start, with no message box before or over it."""
    began = time.monotonic()
    while time.monotonic() - began < 20:
        check_no_box("started before plasmashell")
        wid = main_window()
        if wid and window_visible(wid):
            return wid
        time.sleep(0.2)
    save_shot("no-window")
    raise Failure("the main window did not show within 20 s")


def test():
    plasma = Plasma()
    proc = start_velmora(plasma.env)
    try:
        wid = shown_window(plasma)
        time.sleep(2)  # start-up done: a box would be up by now
        check_no_box("started before plasmashell")
        save_shot("before-plasmashell", window=wid)
        refresh_reports_error(app(proc.pid))
        picture = wait_shell_read(plasma, "plasmashell started after Velmora")
        velmora = app(proc.pid)
        panels = [a.name for a in find_all(main_window_acc(velmora), role="label")]
        check(picture in panels, "no status panel names %s: %s" % (picture, panels))
        seen = {}

        def alike():
            ok, seen["differing"] = canvas_shows_plasma(velmora, wid)
            return ok
        try:
            wait_for(alike, 20, 0.5, "the canvas to show Plasma's picture")
        finally:
            print("canvas against Plasma's desktop: %s of %d pixels differ"
                  % (seen.get("differing"), PATCH[2] * PATCH[3]))
        save_shot("after-plasmashell")
        check_no_box("after plasmashell")
    finally:
        stop(proc)
        plasma.kill()

    # Started with the session, hidden in the tray, before the panel.
    for name in ("Wallpaper", "OriginalWallpaper"):
        check(string_value(DESKTOP_KEY, name) == picture, "%s is %r" % (
            name, string_value(DESKTOP_KEY, name)))
    store = os.path.join(os.environ["XDG_CONFIG_HOME"], "velmora", "user.reg")
    os.remove(store)
    plasma = Plasma()
    env = dict(plasma.env)
    proc = subprocess.Popen([os.environ.get("VELMORA_BIN", "velmora"), "--autostart"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Hidden in the tray from the start: no window of its own until shown.
        wait_for(lambda: "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]" in store_text(),
                 what="the settings key in the store file")
        time.sleep(3)
        check(proc.poll() is None, "velmora ended with code %s" % proc.returncode)
        check_no_box("started with --autostart before plasmashell")
        wait_shell_read(plasma, "plasmashell started after Velmora --autostart")
        check_no_box("--autostart, after plasmashell")
        check(not [w for w in windows_named("Velmora") if window_geometry(w)[2] >= 700],
              "the window shows, started with --autostart")
    finally:
        stop(proc)
        plasma.kill()


run(test)
