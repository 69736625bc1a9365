/*
 * Works out where a wallpaper lies on the canvas and paints it there. layoutAreas divides the
 * canvas into monitors or takes it whole, and placedRect positions the picture in each area. That
 * geometry serves two sides: visibleView tells a loader which part of the picture is needed and at
 * what size, and layoutWallpaper draws the part that was loaded. Both must keep using the same
 * placement, or the loaded part would not match the part drawn.
 */
#include "compose/WallpaperLayout.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace velmora {

// Tiling wins over any style. Unknown or empty styles end as Stretched.
WallpaperLayout wallpaperLayout(const QString& tileWallpaper, const QString& wallpaperStyle) {
    if (tileWallpaper == u"1")
        return WallpaperLayout::Tiled;
    if (wallpaperStyle == u"0")
        return WallpaperLayout::Centred;
    if (wallpaperStyle == u"10")
        return WallpaperLayout::Fill;
    if (wallpaperStyle == u"6")
        return WallpaperLayout::Fit;
    if (wallpaperStyle == u"22")
        return WallpaperLayout::Span;
    return WallpaperLayout::Stretched;
}

void resizeCanvas(QImage& canvas, QSize size) {
    // A matching canvas keeps its memory and its pixels.
    if (canvas.size() == size && canvas.format() == QImage::Format_RGB888)
        return;
    QImage fresh(size, QImage::Format_RGB888);
    // An empty size or a failed allocation gives a null image; the canvas becomes null too, and
    // layoutWallpaper then returns without drawing.
    if (fresh.isNull()) {
        canvas = QImage();
        return;
    }
    // New image memory is uninitialised, and the old picture may cover only part of it.
    fresh.fill(Qt::black);
    if (!canvas.isNull()) {
        QPainter p(&fresh);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), canvas);
    }
    canvas = std::move(fresh);
}

// A picture larger than the canvas gets a negative offset and loses about the same on both sides:
// width 2000 on 1920 starts at -40.
QPoint centredOffset(QSize canvas, QSize picture) {
    // C++ division truncates toward zero, as the desktop's centring does: -3 / 2 is -1
    return QPoint((canvas.width() - picture.width()) / 2, (canvas.height() - picture.height()) / 2);
}

namespace {

// The picture scaled to touch the canvas on one pair of sides: covering it (cover) or
// inside it, rounded to whole pixels.
QSize scaledTo(QSize canvas, QSize picture, bool cover) {
    // 64-bit, as the products of two sides can exceed an int.
    const qint64 cw = canvas.width(), ch = canvas.height();
    const qint64 pw = picture.width(), ph = picture.height();
    // Compares aspect ratios by cross-multiplying, and cover flips the choice. For a 1600x1200
    // picture on 1920x1080, the products are 2304000 and 1728000: covering binds the width and
    // gives 1920x1440, fitting binds the height and gives 1440x1080. Adding half the divisor
    // rounds to the nearest pixel.
    const bool widthBinds = (cw * ph <= ch * pw) != cover; // canvas relatively narrower
    if (widthBinds)
        return QSize(int(cw), int((ph * cw * 2 + pw) / (pw * 2)));
    return QSize(int((pw * ch * 2 + ph) / (ph * 2)), int(ch));
}

} // namespace

QRect placedRect(WallpaperLayout layout, QSize canvas, QSize picture) {
    // Also keeps zero sides away from the divisions in scaledTo.
    if (picture.isEmpty() || canvas.isEmpty())
        return QRect();
    switch (layout) {
    case WallpaperLayout::Tiled:
        // Only the first copy; layoutWallpaper repeats it with a brush.
        return QRect(QPoint(0, 0), picture);
    case WallpaperLayout::Stretched:
        return QRect(QPoint(0, 0), canvas);
    case WallpaperLayout::Centred:
        return QRect(centredOffset(canvas, picture), picture);
    case WallpaperLayout::Fill:
    case WallpaperLayout::Span: {
        const QSize size = scaledTo(canvas, picture, true);
        return QRect(centredOffset(canvas, size), size);
    }
    case WallpaperLayout::Fit: {
        const QSize size = scaledTo(canvas, picture, false);
        return QRect(centredOffset(canvas, size), size);
    }
    }
    return QRect();
}

namespace {

// The part of the picture a layout on a canvas of this size shows, and its drawn size.
PictureView viewOnOneArea(WallpaperLayout layout, QSize canvas, QSize picture) {
    const QRect whole(QPoint(0, 0), picture);
    const QRect placed = placedRect(layout, canvas, picture);
    // Besides empty input, this catches a side rounded down to 0, as when 10000x1 is fitted into
    // 1000x1000; the scales below divide by both sides.
    if (placed.isEmpty())
        return {QRect(), QSize()};
    if (layout == WallpaperLayout::Tiled) {
        // Tiles are drawn at their own size from the top-left, so whatever exceeds the canvas
        // never shows.
        const QRect shown = whole & QRect(QPoint(0, 0), canvas);
        return {shown, shown.size()};
    }
    const QRect onCanvas = placed & QRect(QPoint(0, 0), canvas);
    if (onCanvas.isEmpty())
        return {QRect(), QSize()};
    // Canvas pixels back to picture pixels, widened to whole ones.
    const double sx = double(picture.width()) / placed.width();
    const double sy = double(picture.height()) / placed.height();
    // A 500x500 picture filling 1000x500 is placed at y -250 with size 1000x1000, so sy is 0.5:
    // top is 125, bottom 375, and the source is 500x250 with a drawn size of 1000x500. The + 1 and
    // - 1 below are there because QRect's right and bottom name the last pixel inside.
    const int left = int(std::floor((onCanvas.left() - placed.left()) * sx));
    const int top = int(std::floor((onCanvas.top() - placed.top()) * sy));
    const int right = int(std::ceil((onCanvas.right() + 1 - placed.left()) * sx));
    const int bottom = int(std::ceil((onCanvas.bottom() + 1 - placed.top()) * sy));
    const QRect source = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & whole;
    const QSize size(int(std::ceil(source.width() / sx)), int(std::ceil(source.height() / sy)));
    return {source, size};
}

// The other layouts treat all monitors as one surface.
bool perMonitor(WallpaperLayout layout) {
    return layout == WallpaperLayout::Fill || layout == WallpaperLayout::Fit ||
           layout == WallpaperLayout::Centred;
}

} // namespace

QList<LayoutArea> layoutAreas(WallpaperLayout layout, QSize canvas, QSize picture,
                              const QList<QRect>& monitors) {
    const QRect all(QPoint(0, 0), canvas);
    QList<LayoutArea> areas;
    // Monitors are cut to the canvas and dropped if nothing remains. Placement is computed as if
    // the area began at (0,0), then moved to its real corner.
    if (perMonitor(layout))
        for (const QRect& monitor : monitors)
            if (const QRect area = monitor & all; !area.isEmpty())
                areas.append(
                    {area, placedRect(layout, area.size(), picture).translated(area.topLeft())});
    // Reached for whole-canvas layouts and when no monitor overlaps the canvas, so the list has at
    // least one entry.
    if (areas.isEmpty())
        areas.append({all, placedRect(layout, canvas, picture)});
    return areas;
}

PictureView visibleView(WallpaperLayout layout, QSize canvas, QSize picture,
                        const QList<QRect>& monitors) {
    const QList<LayoutArea> areas = layoutAreas(layout, canvas, picture, monitors);
    if (areas.size() == 1)
        return viewOnOneArea(layout, areas.front().area.size(), picture);
    QRect source;
    double scale = 0; // drawn pixels per picture pixel, the largest any monitor needs
    // One loaded image serves all monitors, so it must span every part shown and be sharp enough
    // for the most demanding one. A joint source of 1600x1200 with scales 0.5 and 2 asks for
    // 3200x2400.
    for (const LayoutArea& a : areas) {
        const PictureView v = viewOnOneArea(layout, a.area.size(), picture);
        if (v.source.isEmpty())
            continue;
        source |= v.source;
        scale = std::max({scale, double(v.size.width()) / v.source.width(),
                          double(v.size.height()) / v.source.height()});
    }
    if (source.isEmpty())
        return {QRect(), QSize()};
    return {source,
            QSize(int(std::ceil(source.width() * scale)), int(std::ceil(source.height() * scale)))};
}

// Captures copies, so the function can outlive the arguments. The natural size comes in later,
// once it is known.
ViewOf viewFor(WallpaperLayout layout, QSize canvas, const QList<QRect>& monitors) {
    return [layout, canvas, monitors](QSize natural) {
        return visibleView(layout, canvas, natural, monitors);
    };
}

void layoutWallpaper(QImage& canvas, const Picture& picture, WallpaperLayout layout,
                     const DesktopBackground& background, const QList<QRect>& monitors) {
    if (canvas.isNull())
        return;
    const QRect all = canvas.rect();
    const QImage& image = picture.image;
    // Placement uses the natural size, because the image may be a shrunken or partial load.
    const QList<LayoutArea> areas = layoutAreas(layout, all.size(), picture.natural, monitors);
    const bool opaque = !image.isNull() && !image.hasAlphaChannel();
    // Starts as the whole canvas and loses what the picture covers. If nothing remains and the
    // picture is opaque, painting the background would be wasted work.
    QRegion bare(all);
    for (const LayoutArea& a : areas)
        bare -= layout == WallpaperLayout::Tiled ? a.area : a.placed & a.area;
    QPainter p(&canvas);
    // A picture with see-through parts (icons, metafiles) or one that leaves part of the
    // canvas free shows the background there rather than whatever the canvas held before.
    if (!opaque || !bare.isEmpty())
        paintBackground(p, all, background);
    if (image.isNull())
        return;
    // Overwrites pixels without blending; pictures with alpha keep the default mode so the
    // background shows through.
    if (opaque)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    if (layout == WallpaperLayout::Tiled) {
        QImage pattern = image;
        // Makes one image pixel cover one canvas pixel in the brush.
        pattern.setDevicePixelRatio(1.0);
        p.fillRect(all, QBrush(pattern)); // brush origin (0,0): first copy at the top-left
        return;
    }
    for (const LayoutArea& a : areas) {
        const QRect& placed = a.placed;
        if (placed.isEmpty())
            continue;
        // The loaded part's place inside the placed picture, kept to its own monitor.
        const double sx = double(placed.width()) / picture.natural.width();
        const double sy = double(placed.height()) / picture.natural.height();
        // Scales the loaded part from natural to canvas pixels. In the 500x500 example, a source
        // at y 125, 250 high, with sy 2 and placed top -250, lands at y 0 with height 500.
        const QRectF target(placed.left() + picture.source.left() * sx,
                            placed.top() + picture.source.top() * sy, picture.source.width() * sx,
                            picture.source.height() * sy);
        // With Fill or Centred a picture can exceed its monitor and would otherwise spill onto the
        // next.
        if (a.area != all)
            p.setClipRect(a.area);
        // Smoothing is only worth its cost when the size changes.
        p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != QSizeF(image.size()));
        // Explicit source rectangles: pixels, whatever device pixel ratio the picture carries.
        p.drawImage(target, image, QRectF(image.rect()));
    }
}

// Treats the image as the complete picture: its own size is the natural size and its whole
// rectangle the source.
void layoutWallpaper(QImage& canvas, const QImage& picture, WallpaperLayout layout,
                     const DesktopBackground& background, const QList<QRect>& monitors) {
    layoutWallpaper(canvas, Picture{picture, picture.size(), QRectF(picture.rect())}, layout,
                    background, monitors);
}

} // namespace velmora
