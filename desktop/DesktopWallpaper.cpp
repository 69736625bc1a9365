#include "desktop/DesktopWallpaper.h"

#include "desktop/LiveDesktop.h"
#include "desktop/Screen.h"
#include "desktop/hive/Registry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace velmora {

namespace {
const QString kWallpaper = QStringLiteral("Wallpaper");
const QString kTile = QStringLiteral("TileWallpaper");
const QString kStyle = QStringLiteral("WallpaperStyle");
const QString kSpanStyle = QStringLiteral("22");

QString readOrEmpty(const Registry& reg, const QString& name) {
    return reg.ValueExists(name) ? reg.ReadString(name) : QString();
}

// For tidying only: a value of another type names no file and is not an error here.
QString textOrEmpty(const Registry& reg, const QString& name) {
    const auto value = reg.ReadValue(name);
    return value && value->type == RegType::Sz ? reg.ReadString(name) : QString();
}

// Only files we made, by their name pattern, and only those nothing names.
void tidyCopiedPictures(const QStringList& keep) {
    QDir folder(copiedPicturesFolder());
    const QStringList ours = folder.entryList({QStringLiteral("root-*.bmp")}, QDir::Files);
    for (const QString& name : ours) {
        const QString path = folder.filePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}
} // namespace

bool isMottoWallpaperFile(const QString& path) {
    return fileNamePart(path) == MottoWallpaperName;
}

LiveWallpaper asShownOnDesktop(const LiveWallpaper& wanted) {
    if (!isMottoWallpaperFile(wanted.path) || screen().monitors().size() < 2)
        return wanted;
    return {wanted.path, QStringLiteral("0"), kSpanStyle};
}

std::pair<QString, QString> userLayout(const Registry& reg) {
    if (reg.ValueExists(OriginalTileWallpaper))
        return {readOrEmpty(reg, OriginalTileWallpaper), readOrEmpty(reg, OriginalWallpaperStyle)};
    return {readOrEmpty(reg, kTile), readOrEmpty(reg, kStyle)};
}

QString copiedPicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/copied-pictures");
}

bool openDesktopKey(Registry& reg) {
    const QString key = QString::fromLatin1(kDesktopKey);
    // The store stands in for the desktop's own key, which always exists on Windows.
    Registry sync;
    sync.OpenKey(key, true);
    if (const auto live = liveDesktop().read()) {
        // Our own file spanned over several monitors is how we show it, not the user's layout:
        // the stored layout stays, for the picture under ours.
        const bool oursSpanned = asShownOnDesktop({live->path, readOrEmpty(sync, kTile),
                                                   readOrEmpty(sync, kStyle)}) == *live;
        const std::pair<QString, QString> values[] = {
            {kWallpaper, live->path}, {kTile, live->tileWallpaper}, {kStyle, live->wallpaperStyle}};
        for (const auto& [name, text] : values) {
            if (oursSpanned && name != kWallpaper)
                continue;
            const auto stored = sync.ReadValue(name);
            if (!stored || readOrEmpty(sync, name) != text)
                sync.WriteString(name, text);
        }
    }
    tidyCopiedPictures(
        {textOrEmpty(sync, kWallpaper), textOrEmpty(sync, QStringLiteral("OriginalWallpaper"))});
    sync.CloseKey();
    return reg.OpenKey(key, false);
}

void reloadDesktopWallpaper(Reload when) {
    Registry reg;
    LiveWallpaper wanted;
    if (reg.OpenKey(QString::fromLatin1(kDesktopKey), false)) {
        wanted.path = readOrEmpty(reg, kWallpaper);
        wanted.tileWallpaper = readOrEmpty(reg, kTile);
        wanted.wallpaperStyle = readOrEmpty(reg, kStyle);
        reg.CloseKey();
    }
    wanted = asShownOnDesktop(wanted);
    if (when == Reload::Changed) {
        // Unknown, or showing just this: nothing to push.
        const auto shown = liveDesktop().read();
        if (!shown || *shown == wanted)
            return;
    }
    liveDesktop().apply(wanted);
}

QString fileNamePart(const QString& path) {
    const qsizetype cut =
        std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return cut < 0 ? path : path.mid(cut + 1);
}

} // namespace velmora
