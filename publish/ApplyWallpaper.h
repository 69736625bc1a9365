#pragma once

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

// "恢复原来壁纸", the part before the refresh: copies "OriginalWallpaper" (empty when
// absent) unchanged into "Wallpaper" and reloads the desktop at once: the refresh the caller
// runs next reads the live desktop into the store first, so it must already show the picture.
// Throws PlatformError when the value cannot be read or written.
void restoreOriginalWallpaper();

// For the uninstaller: restoreOriginalWallpaper() when the desktop still shows the program's own
// picture and "OriginalWallpaper" records the one before it; a picture chosen since stays, and
// nothing is recorded, nothing changes. Returns whether it restored. Throws PlatformError as
// restoreOriginalWallpaper() does.
bool restoreOriginalWallpaperIfOurs();

// The "Wallpaper" value as the desktop has it now (empty when absent), read afresh.
QString readDesktopWallpaper();

// True when the desktop shows the program's own file: the file-name part of wallpaper
// (after the last "/", "\" or ":") is exactly "MottoWallpaper.bmp", letter case included.
bool isMottoWallpaper(const QString& wallpaper);

} // namespace velmora
