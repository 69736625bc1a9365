#include "compose/loaders/LoaderSupport.h"

#include <QBuffer>
#include <QImageReader>

namespace velmora::loaders {

// An icon file holds several sizes of one picture; the wallpaper uses the largest.
QImage loadIco(const PictureBytes& file) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data),
                                                     static_cast<qsizetype>(file.size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");

    QImage best;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) {
            break;
        }
        QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        const qint64 area = qint64(image.width()) * image.height();
        if (best.isNull() || area > qint64(best.width()) * best.height()) {
            best = std::move(image);
        }
    }
    if (best.isNull()) {
        throwError(QStringLiteral("Icon image is not valid"));
    }
    checkPictureSize(file.path, best.width(), best.height());
    return best;
}

} // namespace velmora::loaders
