#pragma once

#include "desktop/LiveDesktop.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <type_traits>

namespace velmora {

// How a desktop lays its picture out (the layout its own setting names, read into and written
// from the store), with the WallpaperStyle value that means it: fill crops
// to cover (10), fit letterboxes (6), span covers the whole virtual desktop (22).
enum class DesktopLayout { Tiled, Centred, Stretched, Fill, Fit, Span };

// TileWallpaper "1" is tiled whatever the style says; otherwise WallpaperStyle "0" centred,
// "10" fill, "6" fit, "22" span, anything else (empty included) stretched.
DesktopLayout layoutOf(const LiveWallpaper& wallpaper);
// The values a desktop's layout reads back as: tiled "1"/"0", otherwise "0" and the style.
LiveWallpaper liveWallpaper(const QString& path, DesktopLayout layout);

// One row of a desktop's layout table; the first row for a layout is the one written.
template <typename Native> struct LayoutName {
    DesktopLayout layout;
    Native native;
};
template <typename Native, std::size_t N>
Native nativeOf(const LayoutName<Native> (&table)[N], DesktopLayout layout,
                std::type_identity_t<Native> otherwise) {
    for (const auto& row : table)
        if (row.layout == layout)
            return row.native;
    return otherwise;
}
template <typename Native, std::size_t N>
DesktopLayout layoutOfNative(const LayoutName<Native> (&table)[N],
                             const std::type_identity_t<Native>& native, DesktopLayout otherwise) {
    for (const auto& row : table)
        if (row.native == native)
            return row.layout;
    return otherwise;
}

// The "what failed" part of the backends' messages.
inline QString readFailure() {
    return QStringLiteral("could not read the wallpaper");
}
inline QString setFailure() {
    return QStringLiteral("could not set the wallpaper");
}

// Runs a desktop's command-line tool with an argument vector and returns what it printed.
// Throws PlatformError "<desktop>: <what>: <program>: <reason>" when the tool is missing,
// cannot start, hangs or fails. An environment given replaces the one the program inherits.
QString runDesktopTool(const QString& desktop, const QString& what, const QString& program,
                       const QStringList& args,
                       const QProcessEnvironment& environment = QProcessEnvironment());

// The desktops that keep their picture by name reload nothing when told the name they already
// show, so our own MottoWallpaper.bmp, rewritten in place, would stay stale. For that file
// only, when the desktop shows it already, this gives the other spelling of the same path
// ("/./" before the file name, or without it), so the desktop sees a new name for the same
// file. Any other picture comes back unchanged.
QString pictureToShow(const QString& wanted, const QStringList& shownNow);
// The plain spelling of our own file when the desktop shows the other one; otherwise shown.
QString pictureAskedFor(const QString& shown);
// True when the desktop needs to be told the picture: it shows another one, or our own file,
// which may have been rewritten.
bool mustTell(const QString& wanted, const QString& shown);

} // namespace velmora
