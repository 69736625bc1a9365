#pragma once

#include "compose/loaders/PictureLoader.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace velmora {

// How the desktop lays its picture out, from the "Control Panel\Desktop" values. Fill covers
// the canvas keeping proportions and crops what overflows evenly; Fit shows the whole picture
// keeping proportions, the rest in the background colour; Span covers the whole virtual
// desktop like Fill.
enum class WallpaperLayout { Tiled, Stretched, Centred, Fill, Fit, Span };

// TileWallpaper "1" wins whatever the style says; otherwise WallpaperStyle "0" is centred,
// "10" fill, "6" fit, "22" span, and any other text, empty included, stretched.
WallpaperLayout wallpaperLayout(const QString& tileWallpaper, const QString& wallpaperStyle);

// Gives the canvas the size in Format_RGB888. A canvas that already has both is left alone;
// otherwise what it held stays in its top-left corner and the rest starts black.
void resizeCanvas(QImage& canvas, QSize size);

// Where the whole picture lands on the canvas: for Fill, Fit and Span the scaled size is
// rounded to whole pixels and centred with the offsets halved toward zero, as for Centred.
// Tiled gives the first copy.
QRect placedRect(WallpaperLayout layout, QSize canvas, QSize picture);

// The part of the picture the layout shows on the canvas and the size it is drawn at.
PictureView visibleView(WallpaperLayout layout, QSize canvas, QSize picture);

// visibleView as a loader's view chooser.
ViewOf viewFor(WallpaperLayout layout, QSize canvas);

// Paints the picture over the whole canvas the way the desktop shows it. Transparent parts
// and the canvas outside the picture show the background colour.
void layoutWallpaper(QImage& canvas, const Picture& picture, WallpaperLayout layout,
                     const QColor& background);
void layoutWallpaper(QImage& canvas, const QImage& picture, WallpaperLayout layout,
                     const QColor& background);

// Top-left corner of a centred picture of size picture on a canvas of size canvas.
QPoint centredOffset(QSize canvas, QSize picture);

} // namespace velmora
