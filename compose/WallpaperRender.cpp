#include "compose/WallpaperRender.h"

#include "desktop/FileAccess.h"
#include "desktop/Screen.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

// Background XML and wallpaper packages choose by time and screen: never kept.
FileIdentity identityOf(const QString& path) {
    if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return {};
    return fileIdentity(nativePath(path));
}

// One picture at most, taken by the next render whatever it asks for.
struct Kept {
    FileIdentity file;
    bool natural = false; // the file's own pixels rather than a laid-out canvas
    WallpaperLayout layout = WallpaperLayout::Stretched;
    DesktopBackground background;
    QList<QRect> monitors;
    QImage image;
};

Kept& kept() {
    static Kept k;
    return k;
}

} // namespace

void renderWallpaper(QImage& canvas, const QString& path, WallpaperLayout layout,
                     const DesktopBackground& background, bool keepForNext, const QDateTime& now,
                     const QList<QRect>& monitors) {
    Kept previous = std::exchange(kept(), Kept());
    const FileIdentity file = identityOf(path);
    if (previous.file == file) {
        if (previous.natural) {
            layoutWallpaper(canvas, previous.image, layout, background, monitors);
            return;
        }
        if (previous.layout == layout && previous.background == background &&
            previous.monitors == monitors && previous.image.size() == canvas.size() &&
            previous.image.format() == canvas.format()) {
            canvas = std::move(previous.image);
            return;
        }
    }
    previous = Kept();
    const Picture picture =
        loadPicture(path, viewFor(layout, canvas.size(), monitors), canvas.size(), now);
    layoutWallpaper(canvas, picture, layout, background, monitors);
    if (keepForNext && file.valid)
        kept() = {file, false, layout, background, monitors, canvas};
}

void rememberPictureFile(const QString& path, const QImage& picture) {
    kept() = {identityOf(path), true, WallpaperLayout::Stretched, QColor(), {}, picture};
}

QImage renderDesktopPicture(const LiveWallpaper& wallpaper, QSize size, const QColor& background) {
    QImage image(size, QImage::Format_RGB888);
    // The root window is the virtual desktop: laid out per monitor as the canvas is.
    const bool desktop = size == screen().virtualDesktop().size();
    renderWallpaper(image, wallpaper.path,
                    wallpaperLayout(wallpaper.tileWallpaper, wallpaper.wallpaperStyle), background,
                    true, QDateTime::currentDateTime(),
                    desktop ? monitorsOnCanvas() : QList<QRect>());
    return image;
}

void useCanvasForDesktopPictures() {
    setDesktopPictureRenderer(renderDesktopPicture);
}

} // namespace velmora
