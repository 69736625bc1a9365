// The pictures as PNGs rendered from the SVGs at build time (":/png/<size>/<name>.png").
#include "app/ProgramPictures.h"

#include <QFile>

// The resources live in a static library: registered by hand, outside any namespace.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace velmora {

namespace {
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

QString pngOf(const QString& name, int size) {
    static const bool registered = (initPictureResources(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/png/%1/%2.png").arg(size).arg(name);
}
} // namespace

QPixmap programPicture(const QString& name, int side, qreal ratio) {
    const int device = qRound(side * ratio);
    // The smallest rendering at least as big, so it is only ever scaled down.
    int size = kSizes[std::size(kSizes) - 1];
    for (int s : kSizes) {
        if (s >= device) {
            size = s;
            break;
        }
    }
    QPixmap pixmap(pngOf(name, size));
    if (pixmap.width() != device)
        pixmap = pixmap.scaled(device, device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    for (int s : kSizes)
        icon.addFile(pngOf(QStringLiteral("velmora"), s), QSize(s, s));
    return icon;
}

} // namespace velmora
