#include "desktop/linux/XfceDesktop.h"

#include "desktop/PlatformError.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace velmora {

namespace {
const QString kTool = QStringLiteral("xfconf-query");
const QString kChannel = QStringLiteral("xfce4-desktop");
const QString kImage = QStringLiteral("/last-image");
const QString kStyle = QStringLiteral("/image-style");

QString styleOf(const QString& imageProperty) {
    return imageProperty.chopped(kImage.size()) + kStyle;
}
} // namespace

int XfceDesktop::imageStyle(WallpaperLayout layout) {
    switch (layout) {
    case WallpaperLayout::Tiled:
        return 2;
    case WallpaperLayout::Centred:
        return 1;
    case WallpaperLayout::Stretched:
        break;
    }
    return 3;
}

WallpaperLayout XfceDesktop::layoutOfStyle(int style) {
    if (style == 2)
        return WallpaperLayout::Tiled;
    if (style == 1)
        return WallpaperLayout::Centred;
    return WallpaperLayout::Stretched;
}

QStringList XfceDesktop::properties(const QString& what) {
    const QString listed =
        runDesktopTool(name(), what, kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-l")});
    QStringList all;
    for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts))
        all << line.trimmed();
    return all;
}

QStringList XfceDesktop::backdropImages(const QStringList& properties) {
    QStringList images;
    for (const QString& property : properties) {
        if (property.startsWith(QLatin1String("/backdrop/")) && property.endsWith(kImage))
            images << property;
    }
    images.sort();
    return images;
}

QString XfceDesktop::query(const QString& what, const QString& property) {
    QString value = runDesktopTool(
        name(), what, kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property});
    if (value.endsWith(u'\n'))
        value.chop(1);
    return value;
}

void XfceDesktop::store(const QString& property, const QString& type, const QString& value) {
    // "--set=" keeps a value that starts with "-" from reading as an option.
    runDesktopTool(name(), setFailure(), kTool,
                   {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property,
                    QStringLiteral("-n"), QStringLiteral("-t"), type,
                    QStringLiteral("--set=") + value});
}

std::optional<LiveWallpaper> XfceDesktop::read() {
    const QStringList all = properties(readFailure());
    const QStringList images = backdropImages(all);
    if (images.isEmpty())
        return std::nullopt;
    const QString image = images.front();
    int style = -1; // xfdesktop's own default zooms, which reads as stretched
    if (all.contains(styleOf(image))) {
        bool ok = false;
        const int value = query(readFailure(), styleOf(image)).trimmed().toInt(&ok);
        if (ok)
            style = value;
    }
    const QString path = style == 0 ? QString() : pictureAskedFor(query(readFailure(), image));
    return liveWallpaper(path, layoutOfStyle(style));
}

void XfceDesktop::apply(const LiveWallpaper& wallpaper) {
    QStringList images = backdropImages(properties(setFailure()));
    QStringList shown;
    for (const QString& image : std::as_const(images))
        shown << query(setFailure(), image);
    if (images.isEmpty()) {
        // Nothing stored yet: xfdesktop names its backdrops after the screens' outputs.
        const auto screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen*>();
        for (const QScreen* screen : screens)
            images << QStringLiteral("/backdrop/screen0/monitor%1/workspace0").arg(screen->name()) +
                          kImage;
        if (images.isEmpty())
            throw PlatformError(QStringLiteral("%1: %2: no backdrop found in %3")
                                    .arg(name(), setFailure(), kChannel));
    }
    const QString path =
        wallpaper.path.isEmpty() ? QString() : QFileInfo(wallpaper.path).absoluteFilePath();
    const QString value = pictureToShow(path, shown);
    const QString style = QString::number(imageStyle(layoutOf(wallpaper)));
    for (const QString& image : std::as_const(images)) {
        store(styleOf(image), QStringLiteral("int"), style);
        store(image, QStringLiteral("string"), value);
    }
}

} // namespace velmora
