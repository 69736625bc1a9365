#pragma once

#include "compose/loaders/PictureLoader.h"
#include "desktop/DesktopBackground.h"

#include <QColor>
#include <QImage>
#include <QList>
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

// One part of the canvas the picture is laid out on, and where the whole picture lands.
struct LayoutArea {
    QRect area;
    QRect placed;
    bool operator==(const LayoutArea&) const = default;
};

// Desktops lay a picture out on each monitor for fill, fit and centred, and over the whole
// canvas for span, stretch and tile. Monitors are in canvas coordinates; none means one
// monitor over the whole canvas.
QList<LayoutArea> layoutAreas(WallpaperLayout layout, QSize canvas, QSize picture,
                              const QList<QRect>& monitors = {});

// The part of the picture the layout shows on the canvas and the size it is drawn at; over
// several monitors, every part shown, at the largest scale any of them needs.
PictureView visibleView(WallpaperLayout layout, QSize canvas, QSize picture,
                        const QList<QRect>& monitors = {});

// visibleView as a loader's view chooser.
ViewOf viewFor(WallpaperLayout layout, QSize canvas, const QList<QRect>& monitors = {});

// Paints the picture over the whole canvas the way the desktop shows it. Transparent parts
// and the canvas outside the picture (or outside every monitor) show the background colour.
void layoutWallpaper(QImage& canvas, const Picture& picture, WallpaperLayout layout,
                     const DesktopBackground& background, const QList<QRect>& monitors = {});
void layoutWallpaper(QImage& canvas, const QImage& picture, WallpaperLayout layout,
                     const DesktopBackground& background, const QList<QRect>& monitors = {});

// Top-left corner of a centred picture of size picture on a canvas of size canvas.
QPoint centredOffset(QSize canvas, QSize picture);

} // namespace velmora
