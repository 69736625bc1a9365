#include "compose/loaders/LoaderSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace velmora::loaders {

QByteArray rawBytes(const PictureBytes& file) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(file.data),
                                   static_cast<qsizetype>(file.size));
}

// The view checked against the picture: inside it, and never asking to enlarge beyond the limit.
PictureView checkedView(const PictureBytes& file, QSize natural, const ViewOf& view) {
    checkPictureSize(file.path, natural.width(), natural.height());
    PictureView v = view(natural);
    v.source &= QRect(QPoint(0, 0), natural);
    return v;
}

int reductionFor(const PictureView& view) {
    if (view.source.isEmpty() || view.size.isEmpty())
        return 1;
    return std::max(1, std::min(view.source.width() / view.size.width(),
                                view.source.height() / view.size.height()));
}

Picture viewOfWhole(QImage image, const ViewOf& view) {
    const QSize natural = image.size();
    PictureView v = view(natural);
    v.source &= image.rect();
    if (v.source != image.rect())
        image = image.copy(v.source); // keep only what shows, free the rest
    return {std::move(image), natural, QRectF(v.source)};
}

Picture loadWithQt(const PictureBytes& file, const QByteArray& format, const ViewOf& view) {
    QBuffer buffer;
    buffer.setData(rawBytes(file));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size check below is ours; Qt's own cap would refuse pictures the canvas allows.
    reader.setAllocationLimit(0);
    const QSize natural = reader.size();
    if (natural.isValid()) {
        const PictureView v = checkedView(file, natural, view);
        if (v.source.isEmpty())
            return {QImage(), natural, QRectF()};
        const bool clip = reader.supportsOption(QImageIOHandler::ClipRect);
        const int reduce = reductionFor(v);
        if (clip && v.source != QRect(QPoint(0, 0), natural))
            reader.setClipRect(v.source);
        if (clip && reader.supportsOption(QImageIOHandler::ScaledSize) && reduce > 1)
            reader.setScaledSize(v.source.size() / reduce);
        QImage image = reader.read();
        if (image.isNull())
            throwError(QStringLiteral("Cannot read the picture \"%1\": %2")
                           .arg(file.path, reader.errorString()));
        if (clip)
            return {std::move(image), natural, QRectF(v.source)};
        return viewOfWhole(std::move(image), view);
    }
    // A reader that cannot tell the size first (a few plugins): after decoding, then.
    QImage image = reader.read();
    if (image.isNull())
        throwError(QStringLiteral("Cannot read the picture \"%1\": %2")
                       .arg(file.path, reader.errorString()));
    checkPictureSize(file.path, image.width(), image.height());
    return viewOfWhole(std::move(image), view);
}

} // namespace velmora::loaders
