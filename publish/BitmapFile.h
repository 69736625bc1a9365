#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velmora {

// A 24-bit Windows bitmap exactly as the desktop expects it: 14-byte file header, 40-byte
// BITMAPINFOHEADER (positive height, 1 plane, BI_RGB), no colour table, bottom-up rows of
// blue, green, red padded to 4 bytes.
QByteArray encodeBitmap(const QImage& image);

// Writes encodeBitmap(image) to path through a temporary file renamed into place, so the
// old file stays whole when anything fails. Throws PlatformError naming the file.
void saveBitmap(const QImage& image, const QString& path);

} // namespace velmora
