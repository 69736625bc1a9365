#include "compose/loaders/LoaderSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace velmora::loaders {

namespace {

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

} // namespace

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

// Drawn at the size it is shown, not scaled from a raster: only the view's part, at the view's
// scale, onto a transparent image.
Picture loadSvg(const PictureBytes& file, const ViewOf& view) {
    QSvgRenderer renderer(rawBytes(file));
    if (!renderer.isValid())
        throwError(QStringLiteral("Cannot read the picture \"%1\": not a valid SVG drawing")
                       .arg(file.path));
    const QSize natural = renderer.defaultSize();
    const PictureView v = checkedView(file, natural, view);
    if (v.source.isEmpty())
        return {QImage(), natural, QRectF()};
    const QSize size = v.size.isEmpty() ? v.source.size() : v.size;
    checkPictureSize(file.path, size.width(), size.height());
    QImage image =
        allocateImage(file.path, size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(size.width() / double(v.source.width()),
                  size.height() / double(v.source.height()));
    painter.translate(-v.source.topLeft());
    renderer.render(&painter, QRectF(QPointF(0, 0), natural));
    painter.end();
    return {std::move(image), natural, QRectF(v.source)};
}

} // namespace velmora::loaders
