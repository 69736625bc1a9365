#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace velmora {

// Loads a wallpaper picture, the format chosen by the file name's extension (bmp, jpg, jpeg,
// tif, tiff, ico, wmf, emf; letter case ignored). When shrinkTo is valid the picture is about to
// be stretched to that size, and a loader may decode at a reduced size that is still at least
// shrinkTo in both directions (JPEG DCT scaling); the caller lays it out to the exact size.
// The result never has alpha: Format_RGB888 from JPEG, Format_RGB32 from the other formats;
// transparent parts (icons, TIFF alpha) are composed over white, and metafiles are played onto
// white. Pictures over 16384 pixels in either direction are refused before decoding.
// Throws PlatformError with the format's message on any failure.
QImage loadPicture(const QString& path, QSize shrinkTo = QSize());

} // namespace velmora
