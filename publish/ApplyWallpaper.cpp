#include "publish/ApplyWallpaper.h"

#include "compose/Canvas.h"
#include "compose/WallpaperRender.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/UserFolders.h"
#include "publish/BitmapFile.h"

#include <QDir>

namespace velmora {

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

    showWallpaperFile(file);
    return file;
}

} // namespace velmora
