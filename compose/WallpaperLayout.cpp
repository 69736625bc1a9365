#include "compose/WallpaperLayout.h"

#include <QPainter>

namespace velmora {

WallpaperLayout wallpaperLayout(const QString& tileWallpaper, const QString& wallpaperStyle) {
    if (tileWallpaper == u"1")
        return WallpaperLayout::Tiled;
    return wallpaperStyle == u"0" ? WallpaperLayout::Centred : WallpaperLayout::Stretched;
}

void resizeCanvas(QImage& canvas, QSize size) {
    if (canvas.size() == size && canvas.format() == QImage::Format_RGB888)
        return;
    QImage fresh(size, QImage::Format_RGB888);
    if (fresh.isNull()) {
        canvas = QImage();
        return;
    }
    fresh.fill(Qt::black);
    if (!canvas.isNull()) {
        QPainter p(&fresh);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), canvas);
    }
    canvas = std::move(fresh);
}

QPoint centredOffset(QSize canvas, QSize picture) {
    // C++ division truncates toward zero, as the desktop's centring does: -3 / 2 is -1
    return QPoint((canvas.width() - picture.width()) / 2, (canvas.height() - picture.height()) / 2);
}

void layoutWallpaper(QImage& canvas, const QImage& picture, WallpaperLayout layout,
                     const QColor& background) {
    if (canvas.isNull())
        return;
    const QRect all = canvas.rect();
    const bool opaque = !picture.isNull() && !picture.hasAlphaChannel();
    QPainter p(&canvas);
    // A picture with see-through parts (icons, metafiles) shows the background beneath it
    // rather than whatever the canvas held before.
    if (layout == WallpaperLayout::Centred || !opaque)
        p.fillRect(all, background);
    if (picture.isNull())
        return;
    if (opaque)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    // Explicit source rectangles: pixels, whatever device pixel ratio the picture carries.
    const QRect source = picture.rect();
    switch (layout) {
    case WallpaperLayout::Tiled: {
        QImage pattern = picture;
        pattern.setDevicePixelRatio(1.0);
        p.fillRect(all, QBrush(pattern)); // brush origin (0,0): first copy at the top-left
        break;
    }
    case WallpaperLayout::Stretched:
        // A picture of the canvas size is a plain copy. Scaling is bilinear: it costs well under
        // the decoding, and the JPEG loader has already shrunk large pictures close to size.
        if (source.size() != all.size())
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(all, picture, source);
        break;
    case WallpaperLayout::Centred:
        p.drawImage(QRect(centredOffset(all.size(), source.size()), source.size()), picture,
                    source);
        break;
    }
}

} // namespace velmora
