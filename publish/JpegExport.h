#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velmora {

inline constexpr int kJpegExportQuality = 90;

// The canvas as a progressive colour JPEG of quality 90 with baseline-range tables, built
// in memory by libjpeg. Throws PlatformError "JPEG error #%d" when the encoder fails.
QByteArray encodeJpeg(const QImage& canvas);

// Encodes the canvas and writes it to path through a temporary file renamed into place:
// a failed export leaves no empty or cut file and keeps the file it would have replaced.
// The data is JPEG whatever the file name says.
void exportJpeg(const QImage& canvas, const QString& path);

} // namespace velmora
