"""More helpers for the end-to-end tests: test pictures, AT-SPI look-ups, the root window's
pixels and the written bitmap."""

import os
import struct
import subprocess
import time

from velmora_e2e import HOME, check, click_at, extents, wait_for

PICTURES = os.path.join(HOME, "Pictures")


# Pictures -------------------------------------------------------------------------------

def make_picture(name, width, height, tile=False):
    """A picture with a colour ramp and a few shapes, so every region looks different.
    tile: a small picture whose copies are easy to tell apart from a stretched one."""
    path = os.path.join(PICTURES, name)
    os.makedirs(PICTURES, exist_ok=True)
    w, h = width, height
    args = ["convert", "-size", "%dx%d" % (w, h), "gradient:#2060c0-#c0e0a0",
            "-fill", "#e03020", "-draw", "rectangle 0,0 %d,%d" % (w // 5, h // 5),
            "-fill", "#f0c000", "-draw", "circle %d,%d %d,%d" % (w // 2, h // 2, w // 2 + h // 6,
                                                               h // 2),
            "-fill", "#202020", "-draw", "rectangle %d,%d %d,%d" % (w - w // 6, h - h // 6,
                                                                  w - 1, h - 1)]
    if tile:
        args += ["-fill", "white", "-draw", "line 0,0 %d,%d" % (w - 1, h - 1)]
    args += ["-quality", "95", path]
    subprocess.run(args, check=True)
    return path


# AT-SPI ---------------------------------------------------------------------------------

def atspi():
    import pyatspi
    return pyatspi


def app(name="Velmora", pid=None, timeout=15.0):
    """The application's accessible; with pid, that process's (a velmora that ended a moment
    ago may still be listed)."""
    pyatspi = atspi()

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is None or a.name != name or (pid is not None
                                                    and a.get_process_id() != pid):
                    continue
                # Listed before its windows are: wait for one on the screen.
                if any(showing(a.getChildAtIndex(j)) for j in range(a.childCount)):
                    return a
            except Exception:
                continue
        return None
    return wait_for(find, timeout, 0.2, "the accessible application '%s'" % name)


def walk(acc):
    if acc is None:
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child)


def showing(acc):
    pyatspi = atspi()
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING) and extents(acc)[2] > 0
    except Exception:
        return False


def find_all(root, name=None, role=None, only_showing=True):
    found = []
    for acc in walk(root):
        try:
            if name is not None and acc.name != name:
                continue
            if role is not None and acc.getRoleName() != role:
                continue
        except Exception:
            continue
        if only_showing and not showing(acc):
            continue
        found.append(acc)
    return found


def find(root, name=None, role=None, timeout=10.0):
    what = "accessible %r (%s)" % (name, role or "any role")
    return wait_for(lambda: (find_all(root, name, role) or [None])[0], timeout, 0.2, what)


def click_acc(acc, dx=None, dy=None, button=1):
    """Clicks with xdotool at the accessible's extents (the centre unless dx, dy given)."""
    x, y, w, h = extents(acc)
    check(w > 0 and h > 0, "accessible %r has no extents" % acc.name)
    click_at(x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy), button)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def main_window_acc(application):
    """The main window's accessible (a filler named "Velmora" among the application's windows)."""
    return find(application, "Velmora", "filler")


def main_editor(application):
    """memMotto, found by its accessible name."""
    return find(main_window_acc(application), "座右铭", "text")


def checked(acc):
    pyatspi = atspi()
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def click_text_line(acc, line, offset, first_visible=0, margin=4):
    """Clicks into line `line` (0-based) of a plain text box, on the character at `offset`.
    Qt 6.4 reports the character extents of a QPlainTextEdit as if every line were the first
    (right x, right height, the y of the first line less the document margin), so y is made
    from the line's place among the visible lines."""
    pyatspi = atspi()
    x, y, w, h = acc.queryText().getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
    check(w > 0 and h > 0, "character %d of %r has no extents" % (offset, acc.name))
    click_at(x + w // 2, y + margin + (line - first_visible) * h + h // 2)


# The root window and the bitmap -------------------------------------------------------------

class Picture:
    """Top-down RGB rows."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def row(self, y):
        n = self.width * 3
        return self.rgb[y * n:(y + 1) * n]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def read_rgb(source, fmt=None):
    """Any picture ImageMagick reads, as RGB (source: a path, or bytes with fmt)."""
    if isinstance(source, bytes):
        data, arg = source, "%s:-" % fmt
    else:
        data, arg = None, source
    size = subprocess.run(["convert", arg, "-format", "%w %h", "info:"], input=data,
                          capture_output=True, check=True).stdout.split()
    rgb = subprocess.run(["convert", arg, "-depth", "8", "rgb:-"], input=data,
                         capture_output=True, check=True).stdout
    return Picture(int(size[0]), int(size[1]), rgb)


def root_picture():
    xwd = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
    return read_rgb(xwd, "xwd")


def read_bmp(path):
    """The 24-bit bottom-up BMP velmora writes, read by hand so the header is checked too."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", "%s does not start with BM" % path)
    size, _, offset, header = struct.unpack_from("<IIII", data, 2)
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    check(size == len(data), "BMP size field %d, file %d bytes" % (size, len(data)))
    check(offset == 54 and header == 40 and planes == 1 and bits == 24 and compression == 0,
          "unexpected BMP header (offset %d, header %d, %d bpp)" % (offset, header, bits))
    check(height > 0, "BMP rows are not bottom-up")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        bgr = data[offset + y * stride: offset + y * stride + width * 3]
        row = bytearray(len(bgr))
        row[0::3], row[1::3], row[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(row))
    return Picture(width, height, b"".join(rows))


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


def differing_pixels(a, b, region=None, exclude=(), tolerance=0, limit=None):
    """Number of pixels whose channels differ by more than tolerance, inside region
    (x, y, w, h; default all) and outside every excluded rectangle."""
    check((a.width, a.height) == (b.width, b.height),
          "sizes differ: %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    x0, y0, w, h = region or (0, 0, a.width, a.height)
    x1, y1 = min(a.width, x0 + w), min(a.height, y0 + h)
    x0, y0 = max(0, x0), max(0, y0)
    count = 0
    for y in range(y0, y1):
        ra, rb = a.row(y), b.row(y)
        if ra[x0 * 3:x1 * 3] == rb[x0 * 3:x1 * 3]:
            continue
        holes = [(ex, ex + ew) for ex, ey, ew, eh in exclude if ey <= y < ey + eh]
        for x in range(x0, x1):
            if any(lo <= x < hi for lo, hi in holes):
                continue
            i = x * 3
            if max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]),
                   abs(ra[i + 2] - rb[i + 2])) > tolerance:
                count += 1
        if limit is not None and count > limit:
            break
    return count


def changed_box(a, b, region=None):
    """Bounding box (x0, y0, x1, y1) of the pixels that differ, or None."""
    x0, y0, w, h = region or (0, 0, a.width, a.height)
    box = None
    for y in range(y0, min(a.height, y0 + h)):
        ra, rb = a.row(y), b.row(y)
        if ra[x0 * 3:(x0 + w) * 3] == rb[x0 * 3:(x0 + w) * 3]:
            continue
        xs = [x for x in range(x0, min(a.width, x0 + w))
              if ra[x * 3:x * 3 + 3] != rb[x * 3:x * 3 + 3]]
        bx = (xs[0], y, xs[-1] + 1, y + 1)
        box = bx if box is None else (min(box[0], bx[0]), box[1], max(box[2], bx[2]), bx[3])
    return box


def root_property(name):
    out = subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout
    return out.strip()


# Windows --------------------------------------------------------------------------------

def hide_window(wid):
    subprocess.run(["xdotool", "windowunmap", "--sync", str(wid)], check=True)
    time.sleep(0.3)  # the window manager takes its frame away


def show_window(wid):
    subprocess.run(["xdotool", "windowmap", "--sync", str(wid)], check=True)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    time.sleep(0.3)
