#pragma once

#include "desktop/LiveDesktop.h"

#include <QString>
#include <utility>

namespace velmora {

class Registry;

inline constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// Our own wallpaper: the canvas, a picture of the whole virtual desktop.
inline const QString MottoWallpaperName = QStringLiteral("MottoWallpaper.bmp");
// True when path names our own wallpaper file (by its file-name part, in any folder).
bool isMottoWallpaperFile(const QString& path);

// Where a desktop whose settings are the store itself (Windows) keeps the layout that our spanned
// picture replaced, until another picture is shown.
inline const QString OriginalTileWallpaper = QStringLiteral("OriginalTileWallpaper");
inline const QString OriginalWallpaperStyle = QStringLiteral("OriginalWallpaperStyle");
// The layout for the user's own picture: the kept one while it exists, else the stored one.
// reg is open on the desktop key.
std::pair<QString, QString> userLayout(const Registry& reg);

// How the desktop is asked to show wanted. Our own file is the whole desktop, so with more than
// one monitor it is spanned (TileWallpaper "0", WallpaperStyle "22"): each monitor shows its
// own part. Any other picture, or one monitor, is shown as the values say.
LiveWallpaper asShownOnDesktop(const LiveWallpaper& wanted);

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
