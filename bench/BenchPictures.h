/*
 * Generates the benchmarks' input pictures from formulas and a small pseudo-random sequence, so no
 * sample files are needed. The JPEG is computed and compressed row by row, which keeps the pixel
 * buffer at one row even for huge pictures. The SVG is built whole in memory as text and written
 * in one call. Both writers start from fixed seeds, so repeated runs work on the same kind of
 * load, and both return false when the file can't be opened.
 */
#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// A photo-like JPEG for the benchmarks: smooth colour fields, with fine grain when asked
// (grain makes the file a real photo's size; without it a huge picture encodes in seconds).
inline bool writeBenchJpeg(const QString& path, int width, int height, int quality, bool grain,
                           bool progressive = false) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal libjpeg error, so such an error
    // doesn't come back as false.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality and progression follow
    // because the defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    quint32 seed = 1;
    while (c.next_scanline < c.image_height) {
        const double y = c.next_scanline / double(height);
        for (int x = 0; x < width; ++x) {
            const double u = x / double(width);
            int noise = 0;
            if (grain) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the grain runs from -8 to 7, and all three
                // channels of a pixel get the same value.
                noise = static_cast<int>(seed >> 28) - 8;
            }
            const double r = 128 + 100 * std::sin(6.0 * u + 2.0 * y);
            const double g = 128 + 90 * std::sin(4.0 * y - 3.0 * u + 1.0);
            const double b = 128 + 80 * std::cos(9.0 * u * y + 0.5);
            row[3 * x] = static_cast<JSAMPLE>(std::clamp(int(r) + noise, 0, 255));
            row[3 * x + 1] = static_cast<JSAMPLE>(std::clamp(int(g) + noise, 0, 255));
            row[3 * x + 2] = static_cast<JSAMPLE>(std::clamp(int(b) + noise, 0, 255));
        }
        JSAMPROW rows[1] = {row.data()};
        // This call advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Writes out the remaining data, so it must come before the file is closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
    return true;
}

// A wallpaper-like SVG drawing of 3840 x 2160 that QtSvg and librsvg both draw in full:
// gradients, translucent curved shapes and strokes, and no filters (QtSvg skips those, which
// would make its time look better than the work done).
inline bool writeBenchSvg(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="3840" height="2160"
     viewBox="0 0 3840 2160">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#0b2447"/><stop offset="0.6" stop-color="#19376d"/>
      <stop offset="1" stop-color="#a5d7e8"/>
    </linearGradient>
    <radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#ffe6a7" stop-opacity="0.9"/>
      <stop offset="1" stop-color="#ffe6a7" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="hill" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2e8a99"/><stop offset="1" stop-color="#0e2954"/>
    </linearGradient>
  </defs>
  <rect width="3840" height="2160" fill="url(#sky)"/>
  <circle cx="2900" cy="600" r="700" fill="url(#glow)"/>
)svg";
    quint32 seed = 7;
    // Returns 0 to range - 1. The low eight bits are dropped because in a generator modulo a power
    // of two they repeat after short periods.
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<quint32>(range));
    };
    // Each shape starts at the bottom left, rises to its base height, crosses the width in twelve
    // curves of 320 units and closes along the bottom. The bases go from 900 down to 2090, so the
    // faint layers overlap more and more towards the lower edge.
    for (int i = 0; i < 120; ++i) {
        const int base = 900 + i * 10;
        QByteArray d = "M0 2160 L0 " + QByteArray::number(base);
        for (int x = 0; x < 3840; x += 320) {
            d += " C" + QByteArray::number(x + 100) + " " + QByteArray::number(base - next(300)) +
                 " " + QByteArray::number(x + 220) + " " + QByteArray::number(base + next(300)) +
                 " " + QByteArray::number(x + 320) + " " + QByteArray::number(base - next(150));
        }
        d += " L3840 2160 Z";
        svg += "  <path d=\"" + d + "\" fill=\"url(#hill)\" fill-opacity=\"0.08\"/>\n";
    }
    for (int i = 0; i < 600; ++i) {
        svg += "  <line x1=\"" + QByteArray::number(next(3840)) + "\" y1=\"" +
               QByteArray::number(next(900)) + "\" x2=\"" + QByteArray::number(next(3840)) +
               "\" y2=\"" + QByteArray::number(next(900)) +
               "\" stroke=\"#ffffff\" stroke-opacity=\"0.15\" stroke-width=\"" +
               QByteArray::number(1 + next(6)) + "\" stroke-linecap=\"round\"/>\n";
    }
    for (int i = 0; i < 300; ++i) {
        svg += "  <circle cx=\"" + QByteArray::number(next(3840)) + "\" cy=\"" +
               QByteArray::number(next(2160)) + "\" r=\"" + QByteArray::number(4 + next(60)) +
               "\" fill=\"#ffd57e\" fill-opacity=\"0.2\"/>\n";
    }
    svg += "</svg>\n";
    // A failed write returns -1 and a short one a smaller count; both give false.
    return f.write(svg) == svg.size();
}
