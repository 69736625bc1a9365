"""The X display: windows and their frames, the docked tray icon, the pointer and keys, the
screen's pixels and screenshots."""

import os
import subprocess
import time

from .pictures import read_picture
from .session import SHOTS, check, wait_for


# Windows ----------------------------------------------------------------------------------

def windows_named(name, visible_only=True):
    args = ["xdotool", "search"]
    if visible_only:
        args.append("--onlyvisible")
    args += ["--name", "^%s$" % name]
    out = subprocess.run(args, capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def wait_window(name, timeout=15.0, visible=True):
    return wait_for(lambda: windows_named(name, visible), timeout, what="window '%s'" % name)[0]


def window_visible(wid):
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True).stdout
    return "IsViewable" in out


def _geometry(wid):
    args = ["xwininfo", "-root"] if wid == "root" else ["xwininfo", "-id", str(wid)]
    out = subprocess.run(args, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        line = line.strip()
        for label, key in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                           ("Width:", "w"), ("Height:", "h")):
            if line.startswith(label):
                values[key] = int(line.split(":", 1)[1])
    return values


def window_geometry(wid):
    """(x, y, width, height) of a window in root coordinates."""
    g = _geometry(wid)
    return g["x"], g["y"], g["w"], g["h"]


def screen_size():
    """(width, height) of the root window."""
    g = _geometry("root")
    return g["w"], g["h"]


def main_window():
    """The main window "Velmora" (mapped or not): the large one, never the tray icon."""
    icon = tray_icon(wait=False)
    for wid in windows_named("Velmora", visible_only=False):
        if icon and wid == icon[0]:
            continue
        g = _geometry(wid)
        if g.get("w", 0) >= 300 and g.get("h", 0) >= 300:
            return wid
    return None


def shown_main_window(settle=0.0):
    """The main window once it shows, and settle seconds more for start-up to finish (the
    refresh, the tray icon's set-up)."""
    wid = wait_for(main_window, what="the main window")
    wait_for(lambda: window_visible(wid), what="the main window to be shown")
    time.sleep(settle)
    return wid


def wm_state(wid):
    """"Normal", "Iconic" or "Withdrawn"/None as the window manager records it."""
    out = subprocess.run(["xprop", "-id", str(wid), "WM_STATE"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("window state:"):
            return line.split(":", 1)[1].strip()
    return None


def _tree_block(wid):
    """The lines of `xwininfo -root -tree` for the top-level window (a child of the root, the
    window manager's frame) that holds wid."""
    lines = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                           text=True).stdout.splitlines()
    entries = []
    for line in lines:
        text = line.strip()
        if text.startswith("0x"):
            entries.append((len(line) - len(line.lstrip()), text))
    if not entries:
        return []
    top = min(indent for indent, _ in entries)
    blocks, current = [], []
    for indent, text in entries:
        if indent == top and current:
            blocks.append(current)
            current = []
        current.append(text)
    blocks.append(current)
    for block in blocks:
        if any(int(text.split()[0], 16) == wid for text in block):
            return block
    return []


def frame_geometry(wid):
    """(x, y, w, h) of the window manager's frame around wid (the root's child that holds it)."""
    block = _tree_block(wid)
    check(block, "window %#x has no frame" % wid)
    return window_geometry(int(block[0].split()[0], 16))


def close_box(wid):
    """(x, y) of the middle of the close button that the window manager draws in the title
    bar of wid: the rightmost small square button mapped above the window."""
    cx, cy, cw, _ = window_geometry(wid)
    best = None
    for text in _tree_block(wid):
        candidate = int(text.split()[0], 16)
        if candidate == wid:
            continue
        size = text.split(")")[-1].split()[0]  # e.g. 12x12+881+3
        try:
            w, rest = size.split("x", 1)
            w, h = int(w), int(rest.split("+")[0].split("-")[0])
        except ValueError:
            continue
        if w != h or not 8 <= w <= 32:
            continue
        g = _geometry(candidate)
        if not g or g["y"] + g["h"] > cy or g["x"] + g["w"] > cx + cw + 16:
            continue
        if not window_visible(candidate):
            continue
        if best is None or g["x"] > best["x"]:
            best = g
    check(best is not None, "no close button found in the title bar")
    return best["x"] + best["w"] // 2, best["y"] + best["h"] // 2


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


def viewable_windows():
    """Rectangles (x, y, w, h) of the root's mapped children: frames, panels, the tray."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                         text=True).stdout
    rects = []
    for line in out.splitlines():
        line = line.strip()
        if not line.startswith("0x"):
            continue
        info = subprocess.run(["xwininfo", "-id", line.split()[0]], capture_output=True,
                              text=True).stdout
        if "IsViewable" not in info:
            continue
        v = {}
        for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            for l in info.splitlines():
                if l.strip().startswith(field + ":"):
                    v[field] = int(l.split(":")[1])
        rects.append((v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"],
                      v["Height"]))
    return rects


def stacking():
    """The managed windows from the bottom to the top, as the window manager stacks them."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                         text=True).stdout
    if "#" not in out:
        return []
    return [int(v.strip(), 16) for v in out.split("#", 1)[1].split(",") if v.strip()]


def in_place_above(wid, below):
    """wid is shown whole, its frame around it, and stacked above the window below. A window
    coming back from iconic is mapped at once, but openbox then grows its frame from the
    icon's place to the window's own over several steps: until then a click on the window's
    place lands on whatever lies beneath."""
    if not window_visible(wid):
        return False
    block = _tree_block(wid)
    if not block:
        return False
    frame = window_geometry(int(block[0].split()[0], 16))
    order = stacking()
    return (inside(window_geometry(wid), frame) and wid in order and below in order
            and order.index(wid) > order.index(below))


def root_property(name):
    out = subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout
    return out.strip()


def hide_window(wid):
    subprocess.run(["xdotool", "windowunmap", "--sync", str(wid)], check=True)
    time.sleep(0.3)  # the window manager takes its frame away


def show_window(wid):
    subprocess.run(["xdotool", "windowmap", "--sync", str(wid)], check=True)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    time.sleep(0.3)


def minimize(wid):
    """Asks the window manager to iconify wid, as its title-bar button does."""
    subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], check=False, timeout=10)
    time.sleep(0.5)


def activate(wid):
    """What a taskbar does for a minimised window: map it and give it the focus."""
    subprocess.run(["xdotool", "windowactivate", str(wid)], check=False, timeout=10)


# The tray icon ------------------------------------------------------------------------------

def start_trayer(log_name="trayer.log"):
    """trayer as run-e2e.sh starts it, for a test that starts its tray itself."""
    log = open(os.path.join(SHOTS, log_name), "ab")
    return subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--SetDockType", "true",
                             "--transparent", "false", "--tint", "0x404040"],
                            stdout=log, stderr=log)


def tray_icon(wait=True, timeout=15.0):
    """(wid, x, y, w, h) of velmora's icon docked in trayer, found in the window tree as a
    window named "Velmora" below trayer's "panel" window."""
    def find():
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                              text=True).stdout.splitlines()
        panel_indent = None
        for line in tree:
            indent = len(line) - len(line.lstrip())
            text = line.strip()
            if panel_indent is not None and indent <= panel_indent and text.startswith("0x"):
                panel_indent = None
            if '"panel": ("panel" "trayer")' in text:
                panel_indent = indent
                continue
            if panel_indent is not None and '"Velmora"' in text and text.startswith("0x"):
                wid = int(text.split()[0], 16)
                g = _geometry(wid)
                if g.get("w", 0) > 1 and window_visible(wid):
                    return wid, g["x"], g["y"], g["w"], g["h"]
        return None
    if not wait:
        return find()
    return wait_for(find, timeout, what="the tray icon docked in trayer")


def click_tray(button=1):
    wid, x, y, w, h = tray_icon()
    click_at(x + w // 2, y + h // 2, button)


# The pointer and keys -----------------------------------------------------------------------

def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                         text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def click_at(x, y, button=1, repeat=1):
    """Moves the pointer to x, y and clicks. `mousemove --sync` to the place where the pointer
    already is waits for a motion that never comes, so it is used only for a real move."""
    x, y = int(x), int(y)
    if pointer() != (x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True,
                       timeout=10)
    args = ["xdotool", "click"]
    if repeat > 1:
        args += ["--repeat", str(repeat), "--delay", "80"]
    subprocess.run(args + [str(button)], check=True, timeout=10)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True, timeout=10)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=10)


# The screen's pixels --------------------------------------------------------------------------

def screen_picture(region=None):
    """What the screen shows (the root window with every window on it), or the rectangle
    region=(x, y, w, h) of it, as a Picture."""
    xwd = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
    picture = read_picture(xwd, "xwd", crop=region)
    if region:
        x, y, w, h = region
        check((picture.width, picture.height) == (w, h),
              "could not read the screen at %d,%d %dx%d" % (x, y, w, h))
    return picture


def pixel(x, y):
    """(r, g, b) of the screen at x, y (8 bits each)."""
    return screen_picture((x, y, 1, 1)).pixel(0, 0)


def save_shot(name, crop=None, window=None):
    """A screenshot of the whole screen (or of one window, or crop=(x, y, w, h)) in the run's
    folder, which is kept when the test fails."""
    path = os.path.join(SHOTS, name + ".png")
    args = ["import", "-window", str(window) if window else "root"]
    if crop:
        x, y, w, h = crop
        args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
    subprocess.run(args + [path], check=False)
    return path
