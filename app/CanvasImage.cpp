/*
 * Draws an image with one image pixel per device pixel by dividing sizes and positions by the
 * widget's device pixel ratio. Code that changes the canvas calls canvasChanged afterwards, which
 * resizes the widget and queues a repaint; a change of screen takes the same path.
 */
#include "app/CanvasImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

namespace velmora {

CanvasImage::CanvasImage(QWidget* parent) : QWidget(parent) {
    // paintEvent draws nothing for a null canvas or beyond the image, so Qt has to fill the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CanvasImage::canvasChanged() {
    resize(logicalSize());
    update();
}

QSize CanvasImage::logicalSize() const {
    const qreal ratio = devicePixelRatioF();
    // Rounded up so the last pixels keep their room: 1001 canvas pixels at ratio 2 need 501
    // logical ones.
    return QSize(qCeil(m_canvas.width() / ratio), qCeil(m_canvas.height() / ratio));
}

QPoint CanvasImage::toLogical(QPoint canvasPoint) const {
    const qreal ratio = devicePixelRatioF();
    return QPoint(qFloor(canvasPoint.x() / ratio), qFloor(canvasPoint.y() / ratio));
}

void CanvasImage::paintEvent(QPaintEvent* event) {
    if (m_canvas.isNull())
        return;
    QPainter painter(this);
    // Canvas pixels onto device pixels one to one: sharp at any ratio.
    const qreal ratio = devicePixelRatioF();
    // The rounded-up widget can reach a fraction past the image; the intersection keeps the source
    // rectangle inside the canvas.
    const QRectF area = QRectF(event->rect()) & QRectF(QPointF(), QSizeF(m_canvas.size()) / ratio);
    const QRectF source(area.topLeft() * ratio, area.size() * ratio);
    painter.drawImage(area, m_canvas, source);
}

void CanvasImage::changeEvent(QEvent* event) {
    // Moved to a screen of another ratio.
    if (event->type() == QEvent::ScreenChangeInternal)
        canvasChanged();
    QWidget::changeEvent(event);
}

void CanvasImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace velmora
