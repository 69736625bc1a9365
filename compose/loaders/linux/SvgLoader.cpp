#include "compose/loaders/LoaderSupport.h"

#include <QPainter>
#include <QSvgRenderer>

namespace velmora::loaders {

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
