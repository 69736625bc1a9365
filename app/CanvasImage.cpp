#include "app/CanvasImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace velmora {

CanvasImage::CanvasImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CanvasImage::canvasChanged() {
    resize(m_canvas.size());
    update();
}

void CanvasImage::paintEvent(QPaintEvent* event) {
    if (m_canvas.isNull())
        return;
    QPainter painter(this);
    const QRect area = event->rect() & m_canvas.rect();
    painter.drawImage(area.topLeft(), m_canvas, area);
}

void CanvasImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace velmora
