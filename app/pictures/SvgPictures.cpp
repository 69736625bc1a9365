/*
 * Draws the pictures from SVG resources directly at the device size, for instance 24 pixels for
 * side 16 at ratio 1.5.
 */
#include "app/ProgramPictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace velmora {

QPixmap programPicture(const QString& name, int side, qreal ratio) {
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    const int device = qRound(side * ratio);
    QPixmap pixmap(device, device);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/velmora.svg"));
}

} // namespace velmora
