#include "desktop/DesktopWallpaper.h"

#include "base/PlatformError.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <tuple>

namespace velmora {

namespace {
const QString kWallpaper = QStringLiteral("Wallpaper");
const QString kTile = QStringLiteral("TileWallpaper");
const QString kStyle = QStringLiteral("WallpaperStyle");
const QString kOriginal = QStringLiteral("OriginalWallpaper");
const QString kSpanStyle = QStringLiteral("22");
// Windows writes the picture chosen in its Settings here, and again over it for every later one.
const QString kRewrittenInPlace = QStringLiteral("TranscodedWallpaper");

// The one rule for the store's values: absent reads as empty, another type than a string is the
// registry's "Invalid data type" error.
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
    const QStringList ours = folder.entryList(
        {QStringLiteral("root-*.bmp"), QStringLiteral("rewritten-*")}, QDir::Files);
    for (const QString& name : ours) {
        const QString path = folder.filePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}
// What to record for the shown picture: the picture itself, or for a file the desktop rewrites
// in place a copy of our own, named by its content so that each refresh finds the same one.
QString keptPicture(const QString& shown) {
    if (fileNamePart(shown).compare(kRewrittenInPlace, Qt::CaseInsensitive) != 0)
        return shown;
    QFile source(shown);
    if (!source.open(QIODevice::ReadOnly))
        return shown; // nothing to keep: the load names the fault
    const QByteArray bytes = source.readAll();
    source.seek(0);
    const QByteArray format = QImageReader::imageFormat(&source);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    const QString suffix = format.isEmpty() ? QString() : u'.' + QString::fromLatin1(format);
    QString copy = copiedPicturesFolder() + QStringLiteral("/rewritten-") + hash + suffix;
    if (QFile::exists(copy))
        return copy;
    QFile target(copy);
    if (!QDir().mkpath(copiedPicturesFolder()) || !target.open(QIODevice::WriteOnly) ||
        target.write(bytes) != bytes.size() || !target.flush()) {
        target.remove();
        throw PlatformError(
            QStringLiteral("Cannot keep a copy of the wallpaper \"%1\" in \"%2\"")
                .arg(QDir::toNativeSeparators(shown), QDir::toNativeSeparators(copy)));
    }
    return copy;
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
    tidyCopiedPictures({textOrEmpty(sync, kWallpaper), textOrEmpty(sync, kOriginal)});
    sync.CloseKey();
    return reg.OpenKey(key, false);
}

QString syncDesktopWallpaper() {
    Registry reg;
    // When the key is missing every value reads as empty and nothing is written.
    QString shown = openDesktopKey(reg) ? readOrEmpty(reg, kWallpaper) : QString();
    reg.CloseKey();
    return shown;
}

UserPicture recordShownWallpaper(const QString& shown) {
    UserPicture user;
    Registry reg;
    if (!reg.OpenKey(QString::fromLatin1(kDesktopKey), false))
        return user;
    user.original = readOrEmpty(reg, kOriginal);
    if (!isMottoWallpaperFile(shown)) {
        const QString kept = keptPicture(shown);
        if (kept != user.original) {
            user.original = kept;
            reg.WriteString(kOriginal, kept);
        }
    }
    std::tie(user.tile, user.style) = userLayout(reg);
    reg.CloseKey();
    return user;
}

void showWallpaperFile(const QString& file) {
    Registry reg;
    openDesktopKey(reg);
    reg.WriteString(kWallpaper, file);
    reloadDesktopWallpaper(Reload::Always);
    reg.CloseKey();
}

void restoreOriginalWallpaper() {
    Registry reg;
    openDesktopKey(reg);
    reg.WriteString(kWallpaper, readOrEmpty(reg, kOriginal));
    // Now: the refresh that follows copies what the live desktop shows into the store.
    reloadDesktopWallpaper(Reload::Always);
    reg.CloseKey();
}

bool restoreOriginalWallpaperIfOurs() {
    if (!isMottoWallpaperFile(readDesktopWallpaper()))
        return false;
    Registry reg;
    const std::optional<RegValue> original = reg.OpenKey(QString::fromLatin1(kDesktopKey), false)
                                                 ? reg.ReadValue(kOriginal)
                                                 : std::nullopt;
    reg.CloseKey();
    // Restore copies text only: another type records no picture.
    if (!original || original->type != RegType::Sz)
        return false;
    restoreOriginalWallpaper();
    return true;
}

QString readDesktopWallpaper() {
    Registry reg;
    if (!openDesktopKey(reg))
        return QString();
    QString value = readOrEmpty(reg, kWallpaper);
    reg.CloseKey();
    return value;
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
