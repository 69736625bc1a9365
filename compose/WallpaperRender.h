#pragma once

#include "compose/WallpaperLayout.h"
#include "desktop/LiveDesktop.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace velmora {

// Paints the wallpaper file onto the canvas (already at its size and in its format) as the
// layout shows it, decoding only the part shown. A render of the same file, layout, canvas
// size and colour right after one made with keepForNext takes its pixels instead of decoding
// again (the desktop that paints the picture itself, then the canvas of the same refresh).
// Throws PlatformError when the picture cannot be loaded; the canvas is then left as it was.
// Monitors as for layoutWallpaper.
void renderWallpaper(QImage& canvas, const QString& path, WallpaperLayout layout,
                     const DesktopBackground& background, bool keepForNext = false,
                     const QDateTime& now = QDateTime::currentDateTime(),
                     const QList<QRect>& monitors = {});

// The file at path has just been written with exactly these pixels (our own bitmap), so the
// next render of it lays these out instead of reading the file back.
void rememberPictureFile(const QString& path, const QImage& picture);

// The picture a desktop that paints it itself (the X11 root window) shows at size: laid out as
// the canvas lays it out, per monitor when size is the whole virtual desktop, and kept for the
// canvas render of the same refresh. Throws PlatformError as renderWallpaper.
QImage renderDesktopPicture(const LiveWallpaper& wallpaper, QSize size, const QColor& background);

// The program's set-up at start: desktops that paint the picture themselves take it from
// renderDesktopPicture, so every picture, metafiles included, is drawn at the size it shows.
void useCanvasForDesktopPictures();

} // namespace velmora
