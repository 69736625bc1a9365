#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace velmora {

// How the desktop lays its picture out, from the "Control Panel\Desktop" values.
enum class WallpaperLayout { Tiled, Stretched, Centred };

// TileWallpaper "1" wins whatever the style says; otherwise WallpaperStyle "0" is centred and
// any other text, empty included, stretched.
WallpaperLayout wallpaperLayout(const QString& tileWallpaper, const QString& wallpaperStyle);

// Gives the canvas the size in Format_RGB888. A canvas that already has both is left alone;
// otherwise what it held stays in its top-left corner and the rest starts black.
void resizeCanvas(QImage& canvas, QSize size);

// Paints the picture over the whole canvas the way the desktop shows it: tiled from (0,0),
// stretched to the canvas without keeping proportions, or centred over a background fill
// (offsets halved toward zero, so a larger picture is cropped evenly).
void layoutWallpaper(QImage& canvas, const QImage& picture, WallpaperLayout layout,
                     const QColor& background);

// Top-left corner of a centred picture of size picture on a canvas of size canvas.
QPoint centredOffset(QSize canvas, QSize picture);

} // namespace velmora
