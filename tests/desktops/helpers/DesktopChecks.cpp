#include "DesktopChecks.h"

#include "desktop/DesktopWallpaper.h"
#include "desktop/hive/Registry.h"

using namespace velmora;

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
