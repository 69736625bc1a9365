#include "compose/Canvas.h"

#include "compose/WallpaperLayout.h"
#include "compose/WallpaperRender.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/Screen.h"
#include "desktop/SystemColors.h"

namespace velmora {

namespace {
constexpr int kColorBackground = 1; // COLOR_BACKGROUND, the desktop colour
}

RefreshResult refreshCanvas(QImage& canvas, CanvasState& state, const QString& currentMottoFile) {
    state.CurrentWallpaper = syncDesktopWallpaper();
    const UserPicture user = recordShownWallpaper(state.CurrentWallpaper);
    reloadDesktopWallpaper();

    const QSize size = screen().virtualDesktop().size();
    resizeCanvas(canvas, size);

    const QString& current = state.CurrentWallpaper;
    QString source;
    if (!current.isEmpty()) {
        if (!isMottoWallpaperFile(current) || state.FirstRefresh)
            source = current; // what the desktop shows, an earlier motto included at start-up
        else
            source = user.original; // the clean picture under our own; may be none
    }

    // Our own picture is laid out as the desktop shows it: spanned over several monitors.
    const LiveWallpaper shown = asShownOnDesktop({source, user.tile, user.style});
    const WallpaperLayout layout = wallpaperLayout(shown.tileWallpaper, shown.wallpaperStyle);
    // The desktop's own colours where it keeps them, as the screen shows them around a picture.
    const DesktopBackground background =
        liveDesktop().background().value_or(systemColor(kColorBackground));
    if (source.isEmpty())
        layoutWallpaper(canvas, QImage(), layout, background);
    else
        renderWallpaper(canvas, source, layout, background, false, QDateTime::currentDateTime(),
                        monitorsOnCanvas());
    if (!current.isEmpty())
        state.FirstRefresh = false;

    return {QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), currentMottoFile,
            state.CurrentWallpaper};
}

} // namespace velmora
