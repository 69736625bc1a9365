#include "compose/WallpaperRender.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace velmora {

namespace {

// Which file a path names right now: the same inode, size and modification time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool valid = false;

    bool operator==(const FileIdentity& o) const {
        return valid && o.valid && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }

    static FileIdentity of(const QString& path) {
        struct stat st {};
        FileIdentity id;
        // Background XML and wallpaper packages choose by time and screen: never kept.
        if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
            ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return id;
        id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, true};
        return id;
    }
};

// One picture at most, taken by the next render whatever it asks for.
struct Kept {
    FileIdentity file;
    bool natural = false; // the file's own pixels rather than a laid-out canvas
    WallpaperLayout layout = WallpaperLayout::Stretched;
    QColor background;
    QList<QRect> monitors;
    QImage image;
};

Kept& kept() {
    static Kept k;
    return k;
}

} // namespace

void renderWallpaper(QImage& canvas, const QString& path, WallpaperLayout layout,
                     const QColor& background, bool keepForNext, const QDateTime& now,
                     const QList<QRect>& monitors) {
    Kept previous = std::exchange(kept(), Kept());
    const FileIdentity file = FileIdentity::of(path);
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
    kept() = {FileIdentity::of(path), true, WallpaperLayout::Stretched, QColor(), {}, picture};
}

} // namespace velmora
