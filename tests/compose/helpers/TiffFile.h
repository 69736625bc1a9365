#pragma once

#include <QImage>
#include <QString>

// Writes image as an 8-bit RGB TIFF (RGBA, unassociated alpha, when it has an alpha channel)
// through libtiff itself: the fixtures do not depend on a Qt TIFF plugin, which the Windows
// build does not carry.
bool writeTiff(const QString& path, const QImage& image);
