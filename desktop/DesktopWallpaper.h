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

// The refresh's first step: copies the live desktop into the store (openDesktopKey) and reads
// Wallpaper, what the desktop shows (empty when absent). Throws PlatformError (store, desktop).
QString syncDesktopWallpaper();

// The user's own picture, the one under ours, and its layout.
struct UserPicture {
    QString original; // OriginalWallpaper
    QString tile;     // the layout for it (userLayout)
    QString style;
};

// The refresh's second step: records shown as OriginalWallpaper when it is not our own file and
// differs from the one recorded, then reads the layout. A picture the desktop rewrites in place
// (Windows' TranscodedWallpaper) is recorded as a copy of our own, so that restore still finds
// it. Throws PlatformError (store, copy) with the steps before it done.
UserPicture recordShownWallpaper(const QString& shown);

// Apply's part: Wallpaper becomes file (TileWallpaper and WallpaperStyle stay) and the desktop
// reloads at once, since the file may have been rewritten under the same name.
void showWallpaperFile(const QString& file);

// "恢复原来壁纸", the part before the refresh: OriginalWallpaper (empty when absent) goes
// unchanged into Wallpaper and the desktop reloads at once: the refresh the caller runs next
// reads the live desktop into the store first, so it must already show the picture.
// Throws PlatformError when a value cannot be read or written.
void restoreOriginalWallpaper();

// For the uninstaller: restoreOriginalWallpaper() when the desktop still shows the program's own
// picture and OriginalWallpaper records the one before it; a picture chosen since stays, and
// with nothing recorded nothing changes. Returns whether it restored. Throws PlatformError as
// restoreOriginalWallpaper() does.
bool restoreOriginalWallpaperIfOurs();

// The Wallpaper value as the desktop has it now (empty when absent), read afresh.
QString readDesktopWallpaper();

// The wallpaper reload: pushes the stored Wallpaper, TileWallpaper and WallpaperStyle out to
// the live desktop. Throws PlatformError when the desktop refuses.
// Changed (the refresh's reload): only when the desktop is known to show something else, so
// start-up and "刷新壁纸" never change what a desktop shows. Always (apply and restore): the
// desktop is told even when it names that file already, since the file may be rewritten.
enum class Reload { Changed, Always };
void reloadDesktopWallpaper(Reload when = Reload::Changed);

// Where a desktop backend keeps its copies of pictures it could only read as pixels (the X11
// root of another setter), and the copies of pictures the desktop rewrites in place:
// $XDG_DATA_HOME/velmora/copied-pictures. openDesktopKey removes the copies that neither
// Wallpaper nor OriginalWallpaper names any more.
QString copiedPicturesFolder();

// The file-name part of a path: the text after its last "/", "\" or ":".
QString fileNamePart(const QString& path);

} // namespace velmora
