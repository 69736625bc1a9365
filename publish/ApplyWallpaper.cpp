#include "publish/ApplyWallpaper.h"

#include "compose/Canvas.h"
#include "compose/WallpaperRender.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/UserFolders.h"
#include "desktop/hive/Registry.h"
#include "publish/BitmapFile.h"

#include <QDir>

namespace velmora {

namespace {
const QString kWallpaper = QStringLiteral("Wallpaper");
const QString kOriginalWallpaper = QStringLiteral("OriginalWallpaper");
} // namespace

QString MottoWallpaperFile(const QString& personalFolder) {
    return personalFolder + MottoWallpaperName;
}

QString defaultPersonalFolder() {
    const QString docs = documentsFolder();
    return docs.isEmpty() ? QString() : QDir::toNativeSeparators(docs + u'/');
}

QString applyWallpaper(QImage& canvas, const QString& personalFolder) {
    QString file = MottoWallpaperFile(personalFolder); // not const: returned by move
    if (canvas.format() != QImage::Format_RGB888)
        canvas.convertTo(QImage::Format_RGB888);
    saveBitmap(canvas, file);
    // A desktop that paints the picture itself takes these pixels rather than reading the file.
    rememberPictureFile(file, canvas);

    Registry reg;
    openDesktopKey(reg);
    reg.WriteString(kWallpaper, file);
    reloadDesktopWallpaper(Reload::Always); // the file was rewritten under the same name
    reg.CloseKey();
    return file;
}

void restoreOriginalWallpaper() {
    Registry reg;
    openDesktopKey(reg);
    const QString original =
        reg.ValueExists(kOriginalWallpaper) ? reg.ReadString(kOriginalWallpaper) : QString();
    reg.WriteString(kWallpaper, original);
    // Show it now: the refresh that follows copies what the live desktop shows into the store.
    reloadDesktopWallpaper(Reload::Always);
    reg.CloseKey();
}

bool restoreOriginalWallpaperIfOurs() {
    if (!isMottoWallpaper(readDesktopWallpaper()))
        return false;
    Registry reg;
    const std::optional<RegValue> original = reg.OpenKey(QString::fromLatin1(kDesktopKey), false)
                                                 ? reg.ReadValue(kOriginalWallpaper)
                                                 : std::nullopt;
    reg.CloseKey();
    // restore copies text only: another type records no picture
    if (!original || original->type != RegType::Sz)
        return false;
    restoreOriginalWallpaper();
    return true;
}

QString readDesktopWallpaper() {
    Registry reg;
    if (!openDesktopKey(reg))
        return QString();
    QString value = reg.ValueExists(kWallpaper) ? reg.ReadString(kWallpaper) : QString();
    reg.CloseKey();
    return value;
}

bool isMottoWallpaper(const QString& wallpaper) {
    return fileNamePart(wallpaper) == MottoWallpaperName;
}

} // namespace velmora
