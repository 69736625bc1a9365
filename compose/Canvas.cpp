#include "compose/Canvas.h"

#include "compose/WallpaperLayout.h"
#include "compose/WallpaperRender.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/Screen.h"
#include "desktop/SystemColors.h"
#include "desktop/hive/Registry.h"

namespace velmora {

namespace {
constexpr int kColorBackground = 1; // COLOR_BACKGROUND, the desktop colour
}

RefreshResult refreshCanvas(QImage& canvas, CanvasState& state, const QString& currentMottoFile) {
    QString remembered;
    QString tile;
    QString style;
    {
        Registry reg;
        // When the key is missing every value reads as empty and nothing is written below.
        const bool opened = openDesktopKey(reg);
        const auto read = [&](const QString& name) {
            return opened && reg.ValueExists(name) ? reg.ReadString(name) : QString();
        };
        state.CurrentWallpaper = read(QStringLiteral("Wallpaper"));
        remembered = read(QStringLiteral("OriginalWallpaper"));
        const bool ownPicture = fileNamePart(state.CurrentWallpaper) == MottoWallpaperName;
        if (!ownPicture && state.CurrentWallpaper != remembered) {
            remembered = state.CurrentWallpaper;
            reg.WriteString(QStringLiteral("OriginalWallpaper"), remembered);
        }
        tile = read(QStringLiteral("TileWallpaper"));
        style = read(QStringLiteral("WallpaperStyle"));
        reg.CloseKey();
    }
    reloadDesktopWallpaper();

    const QSize size = screen().virtualDesktop().size();
    resizeCanvas(canvas, size);

    const QString& current = state.CurrentWallpaper;
    QString source;
    if (!current.isEmpty()) {
        if (fileNamePart(current) != MottoWallpaperName || state.FirstRefresh)
            source = current; // what the desktop shows, an earlier motto included at start-up
        else
            source = remembered; // the clean picture under our own; may be none
    }

    const WallpaperLayout layout = wallpaperLayout(tile, style);
    if (source.isEmpty())
        layoutWallpaper(canvas, QImage(), layout, systemColor(kColorBackground));
    else
        renderWallpaper(canvas, source, layout, systemColor(kColorBackground), false,
                        QDateTime::currentDateTime(), monitorsOnCanvas());
    if (!current.isEmpty())
        state.FirstRefresh = false;

    return {QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), currentMottoFile,
            state.CurrentWallpaper};
}

} // namespace velmora
