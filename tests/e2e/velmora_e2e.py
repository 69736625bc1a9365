"""Helpers for Velmora's end-to-end tests on a real X display (started by run-e2e.sh)."""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import time

VELMORA = os.environ.get("VELMORA_BIN", "velmora")
HOME = os.environ["HOME"]
STORE = os.path.join(os.environ["XDG_CONFIG_HOME"], "velmora", "user.reg")
SHOTS = os.environ.get("E2E_SHOTS", "/tmp")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout=10.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def start_velmora(extra_env=None):
    env = dict(os.environ)
    if extra_env:
        env.update(extra_env)
    log = open(os.path.join(SHOTS, "velmora.log"), "ab")
    return subprocess.Popen([VELMORA], env=env, stdout=log, stderr=log)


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


def store_text():
    try:
        with open(STORE, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def store_value(key, name):
    """The raw right-hand side of "name"=... under [key] in the store file, or None."""
    section = None
    for line in store_text().splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif section == key and line.startswith('"%s"=' % name):
            return line.split("=", 1)[1]
    return None


def dword(key, name):
    raw = store_value(key, name)
    if raw is None or not raw.startswith("dword:"):
        return None
    value = int(raw[6:], 16)
    return value - (1 << 32) if value >= 1 << 31 else value


def screenshot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=False)
    return path


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", str(button)],
                   check=True)


def stop(proc, timeout=5.0):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run(test):
    """Runs test() and prints a closing line; exit code 0 on success."""
    try:
        test()
    except Failure as e:
        print("FAIL:", e)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


# --- Seeding the store, files and processes ------------------------------------------------

SETTINGS_KEY = "HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora"
DESKTOP_KEY = "HKEY_CURRENT_USER\\Control Panel\\Desktop"
DOCUMENTS = os.path.join(HOME, "Documents")
MOTTO_WALLPAPER = os.path.join(DOCUMENTS, "MottoWallpaper.bmp")
COPY_SHOTS = "/tmp/velmora-shots"


def reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def reg_dword(value):
    return "dword:%08x" % (value & 0xFFFFFFFF)


def seed_store(keys):
    """Writes the store file before velmora starts: keys maps a key path to {name: value};
    an int becomes a REG_DWORD, a str a REG_SZ."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append("[%s]" % key)
        for name, value in values.items():
            raw = reg_dword(value) if isinstance(value, int) else reg_string(value)
            lines.append("%s=%s" % (reg_string(name), raw))
        lines.append("")
    os.makedirs(os.path.dirname(STORE), exist_ok=True)
    with open(STORE, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def string_value(key, name):
    """A REG_SZ value of the store as text, or None."""
    raw = store_value(key, name)
    if raw is None or not raw.startswith('"'):
        return None
    return raw[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def write_bmp(path, width, height, rgb):
    """A plain 24-bit BMP of one colour, for a wallpaper made by the test itself."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def file_digest(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except FileNotFoundError:
        return None


def wait_exit(proc, timeout):
    """The exit code once proc has ended within timeout; raises Failure otherwise."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("velmora did not end within %.1f s" % timeout)


def save_shot(name, crop=None, window=None):
    """A screenshot of the whole screen (or of one window, or crop=(x, y, w, h)) kept in
    E2E_SHOTS and in /tmp/velmora-shots."""
    path = os.path.join(SHOTS, name + ".png")
    args = ["import", "-window", str(window) if window else "root"]
    if crop:
        x, y, w, h = crop
        args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
    subprocess.run(args + [path], check=False)
    try:
        os.makedirs(COPY_SHOTS, exist_ok=True)
        shutil.copy(path, os.path.join(COPY_SHOTS, name + ".png"))
    except OSError:
        pass
    return path


# --- X windows: the main window and the docked tray icon -----------------------------------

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


def wm_state(wid):
    """"Normal", "Iconic" or "Withdrawn"/None as the window manager records it."""
    out = subprocess.run(["xprop", "-id", str(wid), "WM_STATE"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("window state:"):
            return line.split(":", 1)[1].strip()
    return None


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


def click_tray(button=1):
    wid, x, y, w, h = tray_icon()
    click_at(x + w // 2, y + h // 2, button)


# --- AT-SPI: widgets, menus and boxes by their accessible names ------------------------------

def _atspi():
    import pyatspi
    return pyatspi


def atspi_app(pid=None):
    """velmora's accessible application (the one of process pid when given), or None."""
    pyatspi = _atspi()
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        # Without event listeners the client's cache misses new windows (menus, boxes).
        try:
            app.set_cache_mask(0)
            app.clear_cache()
        except Exception:
            pass
        if app.name != "Velmora":
            continue
        if pid is not None:
            try:
                if app.get_process_id() != pid:
                    continue
            except Exception:
                continue
        return app
    return None


def _showing(acc):
    pyatspi = _atspi()
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _matches(acc, name, role):
    try:
        return acc.name == name and (role is None or acc.getRoleName() == role)
    except Exception:
        return False


def find_accessible(name, role=None, pid=None, showing=True):
    """The first accessible of velmora named name (and of role, e.g. "push button",
    "menu item", "dialog"), optionally only one being shown; None when there is none."""
    app = atspi_app(pid)
    if app is None:
        return None
    stack = [app]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        if _matches(acc, name, role) and (not showing or _showing(acc)):
            return acc
        try:
            count = acc.childCount
        except Exception:
            continue
        for i in reversed(range(count)):
            try:
                stack.append(acc.getChildAtIndex(i))
            except Exception:
                pass
    return None


def wait_accessible(name, role=None, pid=None, timeout=10.0):
    return wait_for(lambda: find_accessible(name, role, pid), timeout,
                    what="accessible '%s'%s" % (name, " (%s)" % role if role else ""))


def extents(acc):
    """(x, y, width, height) of an accessible in screen coordinates."""
    pyatspi = _atspi()
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click_accessible(acc, button=1, double=False):
    """Clicks the middle of an accessible with xdotool (an AT-SPI action that opens a modal box
    would not return in time)."""
    x, y, w, h = extents(acc)
    check(w > 0 and h > 0, "accessible '%s' has no area on the screen" % acc.name)
    click_at(x + w // 2, y + h // 2, button, 2 if double else 1)


def click_named(name, role=None, pid=None, timeout=10.0, double=False):
    click_accessible(wait_accessible(name, role, pid, timeout), double=double)


class PopupWatcher:
    """Catches the next popup menu velmora shows. Popup menus are no children of the
    application's accessible, so they are found through their "showing" event."""

    def __init__(self):
        self.menus = []
        self._pyatspi = _atspi()
        self._pyatspi.Registry.registerEventListener(self._event,
                                                     "object:state-changed:showing")

    def _event(self, event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() in ("popup menu", "menu"):
                self.menus.append(event.source)
        except Exception:
            pass

    def _pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait(self, timeout=10.0):
        def shown():
            self._pump()
            return self.menus[-1] if self.menus else None
        return wait_for(shown, timeout, interval=0.05, what="a popup menu")

    def close(self):
        try:
            self._pyatspi.Registry.deregisterEventListener(self._event,
                                                           "object:state-changed:showing")
        except Exception:
            pass


def menu_item(menu, caption):
    for i in range(menu.childCount):
        item = menu.getChildAtIndex(i)
        if item is not None and _matches(item, caption, "menu item"):
            return item
    return None


def tray_menu_item(caption, timeout=10.0):
    """Opens the tray icon's menu with a right click and clicks its item caption."""
    watcher = PopupWatcher()
    try:
        click_tray(3)
        menu = watcher.wait(timeout)
        item = wait_for(lambda: menu_item(menu, caption), timeout,
                        what="menu item '%s'" % caption)
        click_accessible(item)
    finally:
        watcher.close()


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


def pixels(x, y, w, h):
    """The (r, g, b) colours (8 bits each) of a rectangle of the screen, row by row."""
    out = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                          "+repage", "-depth", "8", "txt:-"], capture_output=True,
                         text=True).stdout
    colours = []
    for line in out.splitlines():
        if line.startswith("#") or "#" not in line:
            continue
        code = line.split("#", 1)[1][:6]
        colours.append((int(code[0:2], 16), int(code[2:4], 16), int(code[4:6], 16)))
    if len(colours) != w * h:
        raise Failure("could not read the screen at %d,%d %dx%d" % (x, y, w, h))
    return colours


def pixel(x, y):
    """(r, g, b) of the screen at x, y (8 bits each)."""
    return pixels(x, y, 1, 1)[0]


def screen_size():
    """(width, height) of the root window."""
    g = _geometry("root")
    return g["w"], g["h"]
