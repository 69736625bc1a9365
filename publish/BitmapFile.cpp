#include "publish/BitmapFile.h"

#include "base/PlatformError.h"
#include "publish/SafeFileWrite.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace velmora {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
// 96 dpi in pixels per metre, what Windows writes for screen bitmaps.
constexpr quint32 kPixelsPerMetre = 3780;

qsizetype rowSize(int width) {
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

void put16(char*& p, quint16 v) {
    qToLittleEndian(v, p);
    p += 2;
}
void put32(char*& p, quint32 v) {
    qToLittleEndian(v, p);
    p += 4;
}

QByteArray header(int width, int height) {
    const quint64 imageSize = quint64(rowSize(width)) * quint64(height);
    const quint64 fileSize = kPixelOffset + imageSize;
    if (fileSize > 0xFFFFFFFFu)
        throw PlatformError(QStringLiteral("Bitmap too large (%1x%2)").arg(width).arg(height));
    QByteArray h(kPixelOffset, '\0');
    char* p = h.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, quint32(fileSize));
    put16(p, 0);
    put16(p, 0);
    put32(p, kPixelOffset);
    put32(p, kInfoHeaderSize);
    put32(p, quint32(width));
    put32(p, quint32(height)); // positive: rows bottom-up
    put16(p, 1);               // planes
    put16(p, 24);              // bits per pixel
    put32(p, 0);               // BI_RGB
    put32(p, quint32(imageSize));
    put32(p, kPixelsPerMetre);
    put32(p, kPixelsPerMetre);
    put32(p, 0); // colours used
    put32(p, 0); // important colours
    return h;
}

// One row of RGB888 as blue, green, red; the padding bytes are left as they are (zero).
void toBgrRow(const uchar* rgb, char* out, int width) {
    for (int x = 0; x < width; ++x, rgb += 3, out += 3) {
        out[0] = char(rgb[2]);
        out[1] = char(rgb[1]);
        out[2] = char(rgb[0]);
    }
}

QImage asRgb888(const QImage& image) {
    if (image.isNull())
        throw PlatformError(QStringLiteral("Bitmap image is not valid"));
    return image.format() == QImage::Format_RGB888 ? image
                                                   : image.convertToFormat(QImage::Format_RGB888);
}

// Calls sink with successive pieces of the pixel data, bottom row first, a batch of rows
// at a time so a large canvas is never held twice.
template <typename Sink> void forEachRowBatch(const QImage& rgb, Sink&& sink) {
    const int width = rgb.width();
    const qsizetype stride = rowSize(width);
    const int batchRows = int(qMax<qsizetype>(1, (1 << 20) / stride));
    QByteArray batch(stride * batchRows, '\0');
    for (int y = rgb.height() - 1; y >= 0;) {
        int n = 0;
        for (; n < batchRows && y >= 0; ++n, --y)
            toBgrRow(rgb.constScanLine(y), batch.data() + n * stride, width);
        sink(batch.constData(), n * stride);
    }
}

} // namespace

QByteArray encodeBitmap(const QImage& image) {
    const QImage rgb = asRgb888(image);
    QByteArray out = header(rgb.width(), rgb.height());
    out.reserve(out.size() + rowSize(rgb.width()) * rgb.height());
    forEachRowBatch(rgb, [&](const char* data, qsizetype size) { out.append(data, size); });
    return out;
}

void saveBitmap(const QImage& image, const QString& path) {
    const QImage rgb = asRgb888(image);
    const QByteArray head = header(rgb.width(), rgb.height());
    writeFileAtomically(path, [&](QIODevice& file) {
        file.write(head);
        forEachRowBatch(rgb, [&](const char* data, qsizetype size) { file.write(data, size); });
    });
}

} // namespace velmora
