#pragma once

#include "desktop/LiveDesktop.h"

#include <QString>
#include <QStringList>

namespace velmora {

// How a desktop lays its picture out, in the three kinds "Control Panel\Desktop" knows.
enum class WallpaperLayout { Tiled, Centred, Stretched };

// TileWallpaper "1" is tiled whatever the style says; otherwise WallpaperStyle "0" is centred
// and anything else (empty included) stretched.
WallpaperLayout layoutOf(const LiveWallpaper& wallpaper);
// The values a desktop's layout reads back as: tiled "1"/"0", centred "0"/"0", stretched "0"/"2".
LiveWallpaper liveWallpaper(const QString& path, WallpaperLayout layout);

// The "what failed" part of the backends' messages.
inline QString readFailure() {
    return QStringLiteral("could not read the wallpaper");
}
inline QString setFailure() {
    return QStringLiteral("could not set the wallpaper");
}

// Runs a desktop's command-line tool with an argument vector and returns what it printed.
// Throws PlatformError "<desktop>: <what>: <program>: <reason>" when the tool is missing,
// cannot start, hangs or fails.
QString runDesktopTool(const QString& desktop, const QString& what, const QString& program,
                       const QStringList& args);

// The desktops that keep their picture by name reload nothing when told the name they already
// show, so a file rewritten in place would stay stale. When wanted is among shownNow, this
// returns a second name of the file (a hard link, else a copy, under the data folder) that the
// desktop can be pointed at instead; otherwise wanted itself.
QString pictureToShow(const QString& wanted, const QStringList& shownNow);
// The file the program asked for when shown is such a second name; otherwise shown.
QString pictureAskedFor(const QString& shown);

} // namespace velmora
