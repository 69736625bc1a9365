/*
 * Paints a test image in four blocks that meet at its centre.
 */
#include "support/Pictures.h"

#include <QPainter>

QImage fourColours(QSize size) {
    QImage img(size, QImage::Format_RGB888);
    const int w = size.width(), h = size.height();
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 40));
    // The right side takes the odd pixel: width 5 gives 2 and 3.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 180, 60));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 40, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(250, 240, 10));
    return img;
}
