#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into fuzz/corpus/<target>/.

Each seed is made here byte by byte (JPEG and TIFF through cjpeg and ImageMagick), so the
corpus can be rebuilt at any time: python3 fuzz/make-corpus.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- BMP ----
def bmp(width, height, bits, pixels, palette=b"", compression=0, info=40):
    if info == 12:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                             len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(header) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header +
            palette + pixels)


def bmp24(width, height):
    row = b"".join(bytes((x * 40 % 256, 90, 200)) for x in range(width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    return bmp(width, height, 24, row * height)


def bmp8():
    palette = b"".join(bytes((i, 255 - i, 0, 0)) for i in range(0, 256, 64))
    return bmp(4, 2, 8, bytes([0, 1, 2, 3, 3, 2, 1, 0]), palette)


def bmp_rle8():
    palette = b"\0\0\xff\0\0\xff\0\0"
    rle = bytes([4, 1, 0, 0, 4, 0, 0, 1])
    return bmp(4, 2, 8, rle, palette, compression=1)


def bmp_core():
    row = bytes((0, 0, 255)) * 2 + b"\0\0"
    return bmp(2, 2, 24, row * 2, info=12)


# ---- PNG, for the icon and the generic entry point ----
def png(width, height):
    raw = b"".join(b"\0" + bytes((200, x * 30 % 256, 50, 255)) * width
                   for x in range(height))
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- ICO ----
def ico(entries):
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    table, body = b"", b""
    for width, height, data in entries:
        table += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                             offset + len(body))
        body += data
    return head + table + body


def ico_dib(size):
    # A 32-bit DIB of twice the height (colour then mask), as icons store them.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes((30, 60, 220, 255)) * size * size
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    return header + pixels + mask


# ---- WMF ----
def wmr(function, params):
    return struct.pack("<IH", 3 + len(params), function) + b"".join(
        struct.pack("<H", p & 0xFFFF) for p in params)


def wmf(records, inch=200):
    body = records + wmr(0, [])
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 200, 100, inch, 0)
    checksum = 0
    for i in range(10):
        checksum ^= struct.unpack_from("<H", placeable, 2 * i)[0]
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, 2, 8, 0)
    return placeable + struct.pack("<H", checksum) + header + body


WMF_SHAPES = (wmr(0x020C, [100, 200]) + wmr(0x02FC, [0, 0x00FF, 0, 0]) + wmr(0x012D, [0]) +
              wmr(0x02FA, [0, 3, 0, 0xFF, 0]) + wmr(0x012D, [1]) +
              wmr(0x041B, [80, 100, 20, 20]) + wmr(0x0418, [90, 190, 10, 120]) +
              wmr(0x0324, [3, 10, 10, 50, 90, 90, 10]))


# ---- EMF ----
def emr(kind, body=b""):
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records, right=2500, bottom=1250):
    eof = emr(14, struct.pack("<III", 0, 16, 20))
    total = 88 + len(records) + len(eof)
    header = (struct.pack("<II", 1, 88) + struct.pack("<4i", 0, 0, 99, 49) +
              struct.pack("<4i", 0, 0, right, bottom) +
              struct.pack("<IIII", 0x464D4520, 0x10000, total, 8) +
              struct.pack("<HHIII", 4, 0, 0, 0, 0) + struct.pack("<4i", 1000, 1000, 250, 250))
    return header + records + eof


def pad4(b):
    return b + b"\0" * ((4 - len(b) % 4) % 4)


def emf_dib(c):
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
    bits = (bytes(c) * 2 + b"\0\0") * 2
    return info, bits


def emf_shapes():
    info, bits = emf_dib((255, 0, 0))
    stretch = (struct.pack("<4i", 0, 0, 0, 0) + struct.pack("<6i", 62, 10, 0, 0, 2, 2) +
               struct.pack("<IIIIII", 80, 40, 120, 16, 0, 0x00CC0020) +
               struct.pack("<ii", 30, 30) + info + bits)
    pattern = struct.pack("<IIIIII", 3, 0, 32, 40, 72, 16) + info + bits
    points = [(45, 5), (58, 45), (45, 45)]
    poly16 = struct.pack("<4iI", 0, 0, 0, 0, len(points)) + b"".join(
        struct.pack("<hh", *p) for p in points)
    polypoly = (struct.pack("<4iII", 0, 0, 0, 0, 2, 5) + struct.pack("<II", 3, 2) +
                b"".join(struct.pack("<ii", *p) for p in [(1, 1), (9, 1), (5, 9), (0, 20),
                                                          (20, 20)]))
    return emf(emr(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)) + emr(37, struct.pack("<I", 1)) +
               emr(38, struct.pack("<IIiiI", 2, 0, 3, 0, 0x00FF00)) +
               emr(37, struct.pack("<I", 2)) + emr(43, struct.pack("<4i", 10, 10, 40, 40)) +
               emr(42, struct.pack("<4i", 5, 5, 30, 20)) + pad4(emr(86, poly16)) +
               emr(7, polypoly) + emr(94, pattern) + emr(37, struct.pack("<I", 3)) +
               emr(44, struct.pack("<6i", 50, 5, 90, 30, 6, 6)) + emr(81, stretch))


def emf_text():
    face = "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    font = struct.pack("<Iiiiii", 3, -30, 0, 0, 0, 700) + b"\0" * 8 + face
    text = "Wy"
    body = (struct.pack("<4iIff", 0, 0, 0, 0, 1, 0, 0) +
            struct.pack("<iiIIIiiiiI", 10, 5, len(text), 76, 0, 0, 0, 0, 0, 76 + 4) +
            text.encode("utf-16-le") + struct.pack("<II", 22, 22))
    return emf(emr(82, font) + emr(37, struct.pack("<I", 3)) + emr(24, struct.pack("<I", 0)) +
               emr(22, struct.pack("<I", 24)) + emr(84, pad4(body)))


def emf_mapping():
    return emf(emr(17, struct.pack("<I", 8)) + emr(9, struct.pack("<ii", 1000, 500)) +
               emr(11, struct.pack("<ii", 100, 50)) + emr(33) +
               emr(30, struct.pack("<4i", 0, 0, 500, 500)) +
               emr(35, struct.pack("<6f", 1, 0, 0, 1, 5, 5)) +
               emr(59) + emr(27, struct.pack("<ii", 100, 100)) +
               emr(54, struct.pack("<ii", 400, 100)) + emr(54, struct.pack("<ii", 400, 400)) +
               emr(61) + emr(60) + emr(62, struct.pack("<4i", 0, 0, 0, 0)) +
               emr(34, struct.pack("<i", -1)) +
               emr(75, struct.pack("<IIIIII4i4i", 48, 5, 32, 1, 1, 16, 30, 0, 100, 50, 30, 0,
                                   100, 50)))


# ---- motto files, settings texts, the store ----
MOTTOS = "# 注释\n天行健，君子以自强不息。\n\n地势坤，\n君子以厚德载物。\n\n\n  \nThe end.\n"

STORE = ("Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]\r\n"
         "\"CurrentMottoFile\"=\"daodejing.txt\"\r\n"
         "\"CurrentFileLineNumber\"=dword:0000000c\r\n"
         "\"FontColor\"=\"clRed\"\r\n"
         "\"Quoted\"=\"a \\\"b\\\" c\\\\d\"\r\n"
         "\"Binary\"=hex:01,02,ff\r\n"
         "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
         "\"Wide\"=hex(2):25,00,41,00,25,00,00,00\r\n"
         "@=\"default\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
         "\"Wallpaper\"=\"/home/u/a b.jpg\"\r\n"
         "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
         "  14,15\r\n")


def jpeg(progressive, gray=False):
    with tempfile.TemporaryDirectory() as d:
        src, out = os.path.join(d, "in.bmp"), os.path.join(d, "out.jpg")
        with open(src, "wb") as f:
            f.write(bmp24(16, 8))
        options = (["-progressive"] if progressive else []) + (["-grayscale"] if gray else [])
        subprocess.run(["cjpeg", "-quality", "60"] + options + ["-outfile", out, src], check=True)
        with open(out, "rb") as f:
            return f.read()


def tiff(compression):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.bmp")
        with open(src, "wb") as f:
            f.write(bmp24(8, 4))
        out = os.path.join(d, "o.tif")
        subprocess.run(["convert", src, "-compress", compression, out], check=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    pictures = {
        "bmp": [("24bit.bmp", bmp24(5, 3)), ("8bit.bmp", bmp8()), ("rle8.bmp", bmp_rle8()),
                ("core.bmp", bmp_core())],
        "jpeg": [("baseline.jpg", jpeg(False)), ("progressive.jpg", jpeg(True)),
                 ("gray.jpg", jpeg(False, gray=True))],
        "tiff": [("plain.tif", tiff("None")), ("lzw.tif", tiff("LZW"))],
        "ico": [("png.ico", ico([(8, 8, png(8, 8))])),
                ("two.ico", ico([(4, 4, ico_dib(4)), (8, 8, png(8, 8))]))],
        "wmf": [("shapes.wmf", wmf(WMF_SHAPES))],
        "emf": [("shapes.emf", emf_shapes()), ("text.emf", emf_text()),
                ("mapping.emf", emf_mapping())],
    }
    for target, seeds in pictures.items():
        for name, data in seeds:
            put(target, name, data)
    ext = {"bmp": "bmp", "jpeg": "jpg", "tiff": "tif", "ico": "ico", "wmf": "wmf", "emf": "emf"}
    for target, seeds in pictures.items():
        name, data = seeds[0]
        put("picture", name, ext[target].encode() + b"\n" + data)
    put("picture", "upper.JPG", b"JPG\n" + pictures["jpeg"][0][1])
    put("picture", "plain.png", b"png\n" + png(6, 4))
    put("picture", "plain.svg", b"svg\n" + b'<svg xmlns="http://www.w3.org/2000/svg" '
        b'width="8" height="4"><rect width="8" height="4" fill="red"/></svg>')
    put("picture", "plain.webp", b"webp\nRIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0")

    put("motto", "utf8.txt", MOTTOS.encode())
    put("motto", "utf8-bom.txt", b"\xef\xbb\xbf" + MOTTOS.encode())
    put("motto", "utf16le.txt", b"\xff\xfe" + MOTTOS.replace("\n", "\r\n").encode("utf-16-le"))
    put("motto", "utf16be.txt", b"\xfe\xff" + MOTTOS.encode("utf-16-be"))
    put("motto", "latin.txt", b"Caf\xe9\n\n#x\nna\xefve\n")

    for i, text in enumerate(["clRed", "clbackground", "$00FF8040", "$FF000005", "-16777201",
                              "0x12", "16777215", "clNone", " 12", "$", "clDefault"]):
        put("colortext", "color%d.txt" % i, text.encode())
    for i, text in enumerate(["", "|Bold", "|Bold|Italic|Underline|Strikeout", "Italic,bold",
                              "|Strikeout|Underline"]):
        put("fontstyle", "style%d.txt" % i, text.encode())

    put("store", "utf8.reg", STORE.encode())
    put("store", "utf16.reg", b"\xff\xfe" + STORE.encode("utf-16-le"))
    put("store", "broken.reg", b"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a\n"
        b"\"x\"=dword:zz\n\"y\"=hex:1\n\"z\n")


if __name__ == "__main__":
    main()
