#pragma once

#include <QFont>
#include <QImage>
#include <QRect>

// Finding drawn text on a canvas: "ink" is every pixel that differs from the background.
namespace inkprobe {

inline QRect inkBounds(const QImage& img, const QRect& area, QRgb background) {
    QRect ink;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

inline int inkOutside(const QImage& img, const QRect& area, QRgb background) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!area.contains(x, y) && img.pixel(x, y) != background)
                ++n;
    return n;
}

// The Kai face the program's default motto font resolves to.
inline QFont kaiFont(int pixelSize) {
    QFont f(QStringLiteral("AR PL UKai CN"));
    f.setPixelSize(pixelSize);
    return f;
}

inline QImage filledCanvas(QSize size, QRgb background) {
    QImage c(size, QImage::Format_RGB888);
    c.fill(QColor::fromRgb(background));
    return c;
}

} // namespace inkprobe
