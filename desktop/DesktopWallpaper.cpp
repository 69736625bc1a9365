#include "desktop/DesktopWallpaper.h"

#include "desktop/LiveDesktop.h"
#include "desktop/hive/Registry.h"

namespace velmora {

namespace {
const QString kWallpaper = QStringLiteral("Wallpaper");
const QString kTile = QStringLiteral("TileWallpaper");
const QString kStyle = QStringLiteral("WallpaperStyle");

QString readOrEmpty(const Registry& reg, const QString& name) {
    return reg.ValueExists(name) ? reg.ReadString(name) : QString();
}
} // namespace

bool openDesktopKey(Registry& reg) {
    const QString key = QString::fromLatin1(kDesktopKey);
    // The store stands in for the desktop's own key, which always exists on Windows.
    Registry sync;
    sync.OpenKey(key, true);
    if (const auto live = liveDesktop().read()) {
        const std::pair<QString, QString> values[] = {
            {kWallpaper, live->path}, {kTile, live->tileWallpaper}, {kStyle, live->wallpaperStyle}};
        for (const auto& [name, text] : values) {
            const auto stored = sync.ReadValue(name);
            if (!stored || readOrEmpty(sync, name) != text)
                sync.WriteString(name, text);
        }
    }
    sync.CloseKey();
    return reg.OpenKey(key, false);
}

void reloadDesktopWallpaper() {
    Registry reg;
    LiveWallpaper wanted;
    if (reg.OpenKey(QString::fromLatin1(kDesktopKey), false)) {
        wanted.path = readOrEmpty(reg, kWallpaper);
        wanted.tileWallpaper = readOrEmpty(reg, kTile);
        wanted.wallpaperStyle = readOrEmpty(reg, kStyle);
        reg.CloseKey();
    }
    liveDesktop().apply(wanted);
}

QString fileNamePart(const QString& path) {
    const qsizetype cut =
        std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace velmora
