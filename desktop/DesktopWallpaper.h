#pragma once

#include <QString>

namespace velmora {

class Registry;

inline constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// Opens "Control Panel\Desktop" on reg, after copying what the live desktop shows into the
// store's Wallpaper, TileWallpaper and WallpaperStyle values (only those that differ are
// written). The store stands in for the desktop's key, so the key is made when missing, as
// it always exists on Windows. Returns OpenKey's result.
bool openDesktopKey(Registry& reg);

// The wallpaper reload: pushes the stored Wallpaper, TileWallpaper and WallpaperStyle out to
// the live desktop. Throws PlatformError when the desktop refuses.
// Changed (the refresh's reload): only when the desktop is known to show something else, so
// start-up and "刷新壁纸" never change what a desktop shows. Always (apply and restore): the
// desktop is told even when it names that file already, since the file may be rewritten.
enum class Reload { Changed, Always };
void reloadDesktopWallpaper(Reload when = Reload::Changed);

// Where a desktop backend keeps its copies of pictures it could only read as pixels (the X11
// root of another setter): $XDG_DATA_HOME/velmora/copied-pictures. openDesktopKey removes
// the copies that neither Wallpaper nor OriginalWallpaper names any more.
QString copiedPicturesFolder();

// The file-name part of a path: the text after its last "/", "\" or ":".
QString fileNamePart(const QString& path);

} // namespace velmora
