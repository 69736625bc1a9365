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
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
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
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
    return true;
}
