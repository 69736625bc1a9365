/*
 * Finds a KDE wallpaper package around a path and picks the image in it that suits a screen best.
 * kdePackageRoot climbs from the path to a folder that has contents/images, and kdePackagePicture
 * ranks the files there by the size in their names, without opening them. Both return an empty
 * string when they find nothing.
 */
#include "compose/loaders/WallpaperSources.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace velmora::loaders {

namespace {

// A file name's base read as "<W>x<H>"; invalid when it is not one.
QSize namedSize(const QString& baseName) {
    const qsizetype x = baseName.indexOf(u'x');
    if (x < 0)
        return QSize();
    // toInt gives 0 for text that is not a number, so a name such as "boxes" becomes an empty
    // size, which kdePackagePicture skips.
    return QSize(QStringView(baseName).left(x).toInt(), QStringView(baseName).mid(x + 1).toInt());
}

// Plasma's measure: aspect ratio first, then width, with scaling up counted double.
float distance(QSize candidate, QSize screen) {
    const float wanted = screen.height() > 0 ? float(screen.width()) / float(screen.height()) : 0;
    const float aspect = candidate.height() > 0
                             ? float(candidate.width()) / float(candidate.height())
                             : std::numeric_limits<float>::max();
    float delta = float(candidate.width() - screen.width());
    delta = delta >= 0 ? delta : -delta * 2;
    // On a 1920x1200 screen, 1280x800 scores 0 + 640 * 2 = 1280 and 1920x1080 about 0.178 * 25000
    // = 4444, so the smaller picture of the right shape wins.
    return std::abs(aspect - wanted) * 25000 + delta;
}

bool isPackage(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/contents/images")).isDir();
}

} // namespace

QString kdePackageRoot(const QString& path) {
    QFileInfo info(path);
    if (!info.exists())
        return QString();
    // The package folder itself, or its metadata or contents folder.
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Three folders are tried, enough to climb from contents/images to the root.
    for (int up = 0; up < 3 && !folder.isEmpty(); ++up) {
        if (isPackage(folder))
            return folder;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return QString();
}

QString kdePackagePicture(const QString& packageRoot, QSize screen) {
    const QDir images(packageRoot + QStringLiteral("/contents/images"));
    QString preferred;
    float best = std::numeric_limits<float>::max();
    for (const QFileInfo& entry : images.entryInfoList(QDir::Files, QDir::Name)) {
        const QSize size = namedSize(entry.baseName());
        if (size.isEmpty())
            continue;
        const float d = distance(size, screen);
        // Strictly smaller, so on a tie the first name in order stays.
        if (preferred.isEmpty() || d < best) {
            preferred = entry.absoluteFilePath();
            best = d;
        }
    }
    return preferred;
}

} // namespace velmora::loaders
