"""Pictures: test pictures made by the test, the bitmap velmora writes, any picture read as
RGB rows, and pixel comparisons."""

import hashlib
import os
import struct
import subprocess

from .session import PICTURES, check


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

    def pixels(self):
        """Every (r, g, b), row by row."""
        return [tuple(self.rgb[i:i + 3]) for i in range(0, len(self.rgb), 3)]


def read_picture(source, fmt=None, crop=None):
    """Any picture ImageMagick reads, as RGB (source: a path, or bytes in format fmt), or only
    the rectangle crop=(x, y, w, h) of it."""
    if isinstance(source, bytes):
        data, arg = source, "%s:-" % fmt
    else:
        data, arg = None, source
    args = ["convert", arg]
    if crop:
        x, y, w, h = crop
        args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
    ppm = subprocess.run(args + ["-depth", "8", "ppm:-"], input=data, capture_output=True,
                         check=True).stdout
    # P6 header: magic, width, height, maximum value, each followed by one blank; a "#"
    # starts a comment to the end of its line (convert names the source format there).
    fields, start = [], 0
    while len(fields) < 4:
        while ppm[start:start + 1].isspace():
            start += 1
        if ppm[start:start + 1] == b"#":
            start = ppm.index(b"\n", start)
            continue
        end = start
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[start:end])
        start = end
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM from convert")
    width, height = int(fields[1]), int(fields[2])
    rgb = ppm[start + 1:]
    check(len(rgb) == width * height * 3, "a %dx%d picture of %d bytes" % (width, height,
                                                                            len(rgb)))
    return Picture(width, height, rgb)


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


def make_picture(name, width, height, tile=False):
    """A picture in ~/Pictures with a colour ramp and a few shapes, so every region looks
    different. tile: a small picture whose copies are easy to tell apart from a stretched one."""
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


def file_digest(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except FileNotFoundError:
        return None


def differing_pixels(a, b, region=None, exclude=(), tolerance=0):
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
