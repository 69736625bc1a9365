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
void reloadDesktopWallpaper();

// The file-name part of a path: the text after its last "/", "\" or ":".
QString fileNamePart(const QString& path);

} // namespace velmora
