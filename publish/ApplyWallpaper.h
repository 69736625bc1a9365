#pragma once

// Restore and the current Wallpaper value belong to the desktop's values, with apply.
#include "desktop/DesktopWallpaper.h"

#include <QImage>
#include <QString>

namespace velmora {

// personalFolder (the documents folder with its trailing separator) + "MottoWallpaper.bmp".
QString MottoWallpaperFile(const QString& personalFolder);

// The documents folder with a trailing "/", empty when there is none.
QString defaultPersonalFolder();

// "应用壁纸": converts the canvas to 24 bits per pixel in place when it is not already,
// saves it as MottoWallpaperFile(personalFolder), writes that path to "Wallpaper" in
// "Control Panel\Desktop" (TileWallpaper and WallpaperStyle are left alone) and makes the
// desktop reload. Returns the path for the status bar. Throws PlatformError at the failing
// step; the steps before it stay done (a failed save changes nothing at all).
QString applyWallpaper(QImage& canvas, const QString& personalFolder);

} // namespace velmora
