"""Screenshots of the canvas for the record, with a few checks each: a motto at positions 0, 4
and 8 and a vertical one lands where it should and the view scrolls to it; a tiled, a centred
and a stretched wallpaper are laid out on the canvas as the desktop does."""

import os
import subprocess
import time

from velmora_e2e.accessibility import app, click, extents, find, find_all, main_window_acc
from velmora_e2e.pictures import changed_box, make_picture, read_bmp, read_picture
from velmora_e2e.session import (MOTTO_WALLPAPER, PICTURES, check, run, start_velmora, stop,
                                 wait_for)
from velmora_e2e.store import DESKTOP_KEY, SETTINGS_KEY, seed_store
from velmora_e2e.x11 import hide_window, save_shot, show_window, wait_window

MARGIN = 10  # XMargin and YMargin, the defaults


def bitmap_after(press, velmora, previous):
    """Presses the buttons, then waits for a MottoWallpaper.bmp other than previous."""
    for name in press:
        click(find(velmora, name, "push button"))

    def written():
        if not os.path.exists(MOTTO_WALLPAPER):
            return None
        with open(MOTTO_WALLPAPER, "rb") as f:
            data = f.read()
        return data if data != previous and len(data) > 54 else None
    data = wait_for(written, 15, what="a new MottoWallpaper.bmp")
    time.sleep(0.2)  # written by rename: complete once seen
    return data


def canvas_bars(velmora):
    """(horizontal, vertical) scroll bars of the canvas view: value and maximum each."""
    bars = find_all(main_window_acc(velmora), role="scroll bar")
    horizontal = [b for b in bars if extents(b)[2] > extents(b)[3]]
    vertical = [b for b in bars if extents(b)[3] > extents(b)[2]]
    check(horizontal and vertical, "the canvas view has no scroll bars")
    h = horizontal[0]
    v = max(vertical, key=lambda b: extents(b)[1])  # below the editor's own bar
    return [(b.queryValue().currentValue, b.queryValue().maximumValue) for b in (h, v)]


def start(settings, wallpaper, tile="0", style="2"):
    seed_store({SETTINGS_KEY: settings,
                DESKTOP_KEY: {"Wallpaper": wallpaper, "TileWallpaper": tile,
                              "WallpaperStyle": style}})
    # The root still shows the last run's bitmap, which velmora would read back as the
    # desktop's wallpaper (or, without its record, as a picture the user set): forget it, as
    # on a root nobody has set, so the seeded values stand.
    for name in ("_VELMORA_WALLPAPER", "_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
        subprocess.run(["xprop", "-root", "-remove", name], capture_output=True)
    if os.path.exists(MOTTO_WALLPAPER):
        os.remove(MOTTO_WALLPAPER)
    proc = start_velmora()
    wid = wait_window("Velmora")
    return proc, wid, app(pid=proc.pid)


def motto_case(name, settings, picture, expect):
    proc, wid, velmora = start(dict(settings, CurrentMottoFile="lunyu.txt"), picture)
    try:
        clean = bitmap_after(["应用壁纸"], velmora, None)
        drawn = bitmap_after(["写入座右铭", "应用壁纸"], velmora, clean)
        save_shot("gallery-" + name, window=wid)
        a, b = (read_bmp_bytes(x) for x in (clean, drawn))
        box = changed_box(a, b)
        check(box is not None, "%s: nothing drawn" % name)
        expect(name, box, a.width, a.height, canvas_bars(velmora))
        print("%s: motto box %s" % (name, box))
    finally:
        stop(proc)


def read_bmp_bytes(data):
    path = MOTTO_WALLPAPER + ".copy"
    with open(path, "wb") as f:
        f.write(data)
    try:
        return read_bmp(path)
    finally:
        os.remove(path)


def near(value, target, slack, what):
    check(abs(value - target) <= slack, "%s is %d, expected %d ± %d" % (what, value, target, slack))


def expect_north_west(name, box, w, h, bars):
    x0, y0, x1, y1 = box
    near(x0, MARGIN, 6, name + " left edge")
    near(y0, MARGIN, 14, name + " top edge")
    check(x1 < w // 2 and y1 < h // 2, "%s: the motto reaches past the top-left quarter" % name)
    (hv, hmax), (vv, vmax) = bars
    check(hv == 0 and vv == 0, "%s: view scrolled to %d, %d instead of the start" % (name, hv, vv))


def expect_centre(name, box, w, h, bars):
    x0, y0, x1, y1 = box
    near((x0 + x1) // 2, w // 2, 8, name + " horizontal centre")
    near((y0 + y1) // 2, h // 2, 10, name + " vertical centre")
    (hv, hmax), (vv, vmax) = bars
    near(hv, int(hmax) // 2, 1, name + " horizontal scroll")
    near(vv, int(vmax) // 2, 1, name + " vertical scroll")


def expect_south_east(name, box, w, h, bars):
    x0, y0, x1, y1 = box
    # The ink of a full-width "？" ends well inside its advance.
    near(x1, w - MARGIN - 8, 8, name + " right edge")
    near(y1, h - MARGIN, 14, name + " bottom edge")
    (hv, hmax), (vv, vmax) = bars
    check(hv == hmax and vv == vmax, "%s: view at %d, %d, not at the end" % (name, hv, vv))


def expect_vertical_north_east(name, box, w, h, bars):
    x0, y0, x1, y1 = box
    near(x1, w - MARGIN, 8, name + " right edge")
    near(y0, MARGIN, 8, name + " top edge")
    # Three columns of at most 13 characters: far taller than wide.
    check(y1 - y0 > 2 * (x1 - x0), "%s: block %dx%d is not a set of columns" % (name, x1 - x0,
                                                                                y1 - y0))


def layout_case(name, picture, tile, style, expect):
    proc, wid, velmora = start({"CurrentMottoFile": "lunyu.txt"}, picture, tile, style)
    try:
        canvas = read_bmp_bytes(bitmap_after(["应用壁纸"], velmora, None))
        save_shot("gallery-" + name + "-window", window=wid)
        hide_window(wid)
        save_shot("gallery-" + name + "-root")
        show_window(wid)
        expect(canvas)
    finally:
        stop(proc)


def test():
    started = time.monotonic()
    big = make_picture("gallery.jpg", 1000, 600)
    motto_case("motto-position-0", {"MottoPosition": 0}, big, expect_north_west)
    motto_case("motto-position-4", {"MottoPosition": 4}, big, expect_centre)
    motto_case("motto-position-8", {"MottoPosition": 8}, big, expect_south_east)
    motto_case("motto-vertical", {"MottoPosition": 6, "VerticalText": 1}, big,
               expect_vertical_north_east)

    # A small BMP, so the layouts can be checked pixel for pixel against the file itself.
    small = os.path.join(PICTURES, "small.bmp")
    subprocess.run(["convert", make_picture("small-src.png", 150, 100, tile=True),
                    "-type", "TrueColor", "BMP3:" + small], check=True)
    tile = read_picture(small)

    def tiled(canvas):
        for y in (0, 99, 100, 437, 799):
            row = canvas.row(y)
            want = tile.row(y % tile.height)
            for x0 in range(0, canvas.width, tile.width):
                n = min(tile.width, canvas.width - x0) * 3
                check(row[x0 * 3:x0 * 3 + n] == want[:n],
                      "tiled: row %d, copy at x %d differs from the picture" % (y, x0))

    def centred(canvas):
        left, top = (canvas.width - tile.width) // 2, (canvas.height - tile.height) // 2
        for y in range(tile.height):
            check(canvas.row(top + y)[left * 3:(left + tile.width) * 3] == tile.row(y),
                  "centred: picture row %d is not at (%d, %d)" % (y, left, top + y))
        fill = canvas.pixel(0, 0)
        for x, y in ((canvas.width - 1, 0), (0, canvas.height - 1), (left - 1, top),
                     (left + tile.width, top + tile.height)):
            check(canvas.pixel(x, y) == fill, "centred: (%d, %d) is not the fill colour" % (x, y))

    def stretched(canvas):
        # Picture pixels away from edges and the diagonal, found at their stretched places.
        for px, py in ((1, 10), (145, 90), (75, 28), (120, 20), (40, 85)):
            x = int((px + 0.5) * canvas.width / tile.width)
            y = int((py + 0.5) * canvas.height / tile.height)
            got, want = canvas.pixel(x, y), tile.pixel(px, py)
            check(max(abs(g - w) for g, w in zip(got, want)) <= 24,
                  "stretched: canvas (%d, %d) is %s, picture (%d, %d) %s"
                  % (x, y, got, px, py, want))

    layout_case("tiled", small, "1", "0", tiled)
    layout_case("centred", small, "0", "0", centred)
    layout_case("stretched", small, "0", "2", stretched)
    print("gallery took %.1f s" % (time.monotonic() - started))


run(test)
