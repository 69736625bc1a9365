/*
 * Lines up and mixes two pictures whose natural sizes may differ, as if both were stretched over
 * the same frame. sameFrame carries the shown part into the other picture's pixels to choose what
 * to load; blend maps the part really loaded back onto the shown image, so the rounding in between
 * causes no shift.
 */
#include "compose/loaders/WallpaperSources.h"

#include <QPainter>

#include <cmath>

namespace velmora::loaders {

PictureView sameFrame(const Picture& shown, QSize natural) {
    const double sx = double(natural.width()) / shown.natural.width();
    const double sy = double(natural.height()) / shown.natural.height();
    const QRectF part(shown.source.left() * sx, shown.source.top() * sy, shown.source.width() * sx,
                      shown.source.height() * sy);
    const QRect whole(QPoint(0, 0), natural);
    // Rounds outward to cover the whole part; the -1 is there because QRect's corner is inclusive.
    // Edges 151.5 and 453 give pixels 151 to 452.
    const QRect source =
        QRect(QPoint(int(std::floor(part.left())), int(std::floor(part.top()))),
              QPoint(int(std::ceil(part.right())) - 1, int(std::ceil(part.bottom())) - 1)) &
        whole;
    return {source, shown.image.size()};
}

Picture blend(Picture under, const Picture& over, double opacity) {
    if (under.image.isNull() || over.image.isNull() || over.natural.isEmpty())
        return under;
    const bool alpha = under.image.hasAlphaChannel() || over.image.hasAlphaChannel();
    QImage image = under.image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied
                                                     : QImage::Format_RGB32);
    // If the format already matched, image shares these pixels, and a reference left here would
    // make QPainter copy them.
    under.image = QImage(); // only one copy of the shown picture at a time
    // over's loaded part, in the pixels of under's image.
    const double fx = double(under.natural.width()) / over.natural.width();
    const double fy = double(under.natural.height()) / over.natural.height();
    const double ix = image.width() / under.source.width();
    const double iy = image.height() / under.source.height();
    // Example: under's source starts at 100 with ix 0.5, over's at 210 with fx 0.5, so target
    // starts at (105 - 100) * 0.5 = 2.5.
    const QRectF target((over.source.left() * fx - under.source.left()) * ix,
                        (over.source.top() * fy - under.source.top()) * iy,
                        over.source.width() * fx * ix, over.source.height() * fy * iy);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    painter.drawImage(target, over.image, QRectF(over.image.rect()));
    painter.end();
    under.image = std::move(image);
    return under;
}

} // namespace velmora::loaders
