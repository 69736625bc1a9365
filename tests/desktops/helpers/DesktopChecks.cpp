#include "DesktopChecks.h"

#include "desktop/DesktopWallpaper.h"
#include "desktop/hive/Registry.h"

#include <QPainter>

using namespace velmora;

QImage quadrants(QSize size) {
    QImage img(size, QImage::Format_RGB888);
    const int w = size.width(), h = size.height();
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 40));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 180, 60));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 40, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(250, 240, 10));
    return img;
}

int differing(const QImage& a, const QImage& b, int tolerance, QRect region) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    const QRect area = region.isEmpty() ? x.rect() : region & x.rect();
    int count = 0;
    for (int row = area.top(); row <= area.bottom(); ++row)
        for (int col = area.left(); col <= area.right(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

QString storeValue(const QString& name) {
    Registry reg;
    if (!reg.OpenKey(QString::fromLatin1(kDesktopKey), false) || !reg.ValueExists(name))
        return QStringLiteral("<absent>");
    return reg.ReadString(name);
}
