// The bitmap records: embedded device-independent bitmaps drawn with a raster operation, and
// the budget that all of a picture's bitmaps share.

#include "compose/loaders/LoaderSupport.h"
#include "compose/loaders/linux/EmfRecords.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace velmora::loaders {

using namespace emf;

namespace {

QPainter::CompositionMode rasterMode(quint32 rop) {
    switch (rop) {
    case U_SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case U_SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case U_SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case 0x00330008: // NOTSRCCOPY
        return QPainter::RasterOp_NotSource;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

std::span<const EmfPlayer::Handler> EmfPlayer::bitmapHandlers() {
    static const Handler handlers[] = {
        {U_EMR_BITBLT, sizeof(U_EMRBITBLT), &EmfPlayer::bitBlt},
        {U_EMR_STRETCHBLT, sizeof(U_EMRSTRETCHBLT), &EmfPlayer::stretchBlt},
        {U_EMR_STRETCHDIBITS, sizeof(U_EMRSTRETCHDIBITS), &EmfPlayer::stretchDibits},
    };
    return handlers;
}

void EmfPlayer::bitBlt(const Record& r) {
    const auto& b = r.as<U_EMRBITBLT>();
    const QRectF dest(point(b.Dest), QSizeF(b.cDest.x, b.cDest.y));
    bitmap(r, b.offBmiSrc, b.cbBmiSrc, b.offBitsSrc, b.cbBitsSrc, dest,
           QRectF(point(b.Src), QSizeF(b.cDest.x, b.cDest.y)), b.dwRop, false);
}

void EmfPlayer::stretchBlt(const Record& r) {
    const auto& b = r.as<U_EMRSTRETCHBLT>();
    const QRectF dest(point(b.Dest), QSizeF(b.cDest.x, b.cDest.y));
    bitmap(r, b.offBmiSrc, b.cbBmiSrc, b.offBitsSrc, b.cbBitsSrc, dest,
           QRectF(point(b.Src), QSizeF(b.cSrc.x, b.cSrc.y)), b.dwRop, false);
}

void EmfPlayer::stretchDibits(const Record& r) {
    const auto& b = r.as<U_EMRSTRETCHDIBITS>();
    const QRectF dest(point(b.Dest), QSizeF(b.cDest.x, b.cDest.y));
    bitmap(r, b.offBmiSrc, b.cbBmiSrc, b.offBitsSrc, b.cbBitsSrc, dest,
           QRectF(point(b.Src), QSizeF(b.cSrc.x, b.cSrc.y)), b.dwRop, true);
}

namespace {

// Width and height the bitmap's header gives, before any pixel is decoded.
QSize dibSize(const uchar* info, quint32 cbBmi) {
    if (cbBmi < 16) {
        return {};
    }
    quint32 headerSize;
    std::memcpy(&headerSize, info, 4);
    if (headerSize == 12) {
        quint16 w, h;
        std::memcpy(&w, info + 4, 2);
        std::memcpy(&h, info + 6, 2);
        return {w, h};
    }
    qint32 w, h;
    std::memcpy(&w, info + 4, 4);
    std::memcpy(&h, info + 8, 4);
    return {static_cast<int>(std::min<qint64>(std::abs(qint64(w)), INT_MAX)),
            static_cast<int>(std::min<qint64>(std::abs(qint64(h)), INT_MAX))};
}

} // namespace

Picture EmfPlayer::embedded(const uchar* record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                            quint32 cbBits, const PictureView* part) {
    // All embedded bitmaps together stay within a budget tied to the picture they are drawn
    // on (room for detail finer than its pixels, never more than one picture of the largest
    // size), checked before decoding: a few bytes of records cannot ask for gigabytes. Only
    // the part that shows is decoded, at about the size it is drawn.
    const uchar* info = record + offBmi;
    const QSize whole = dibSize(info, cbBmi);
    const QSize decoded = part ? part->source.size() : whole;
    const qint64 picture = qint64(m_painter.device()->width()) * m_painter.device()->height();
    const qint64 budget =
        std::clamp(64 * picture, qint64(4096) * 4096, MaxPictureSide * MaxPictureSide);
    m_bitmapPixels += std::min(qint64(decoded.width()) * decoded.height(), budget + 1);
    if (m_bitmapPixels > budget) {
        throwError(
            QStringLiteral("Metafile \"%1\" is not valid: its bitmaps are too large").arg(m_path));
    }
    // Every pixel of the part is read, whatever size it is decoded at.
    m_budget.draw(0, double(decoded.width()) * decoded.height());
    if (!part) {
        const QImage image = decodeDib(m_path, info, cbBmi, record + offBits, cbBits);
        return {image, image.size(), QRectF(image.rect())};
    }
    const PictureView view = *part;
    return decodeDib(m_path, info, cbBmi, record + offBits, cbBits, [view](QSize) { return view; });
}

void EmfPlayer::bitmap(const Record& r, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                       quint32 cbBits, const QRectF& dest, QRectF src, quint32 rop,
                       bool dibOrigin) {
    const uchar* record = r.data;
    const quint32 size = r.size;
    prepare(false, true);
    if (cbBmi == 0) { // no source: a pattern operation on the destination
        chargeDrawing(0, m_painter.transform().mapRect(dest));
        switch (rop) {
        case U_BLACKNESS:
            m_painter.fillRect(dest, Qt::black);
            break;
        case U_WHITENESS:
            m_painter.fillRect(dest, Qt::white);
            break;
        case 0x00550009: // DSTINVERT
            m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
            m_painter.fillRect(dest, Qt::white);
            break;
        case 0x005a0049: // PATINVERT
            m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            m_painter.fillRect(dest, m_state.brush);
            break;
        default:
            m_painter.fillRect(dest, m_state.brush);
            break;
        }
        return;
    }
    fits(offBmi, cbBmi, 1, size);
    fits(offBits, cbBits, 1, size);
    const QSize whole = dibSize(record + offBmi, cbBmi);
    if (src.isEmpty()) {
        src = QRectF(QPointF(0, 0), whole);
    }
    // StretchDIBits counts source rows from the bottom of a bottom-up bitmap.
    qint32 dibHeight = 0;
    if (cbBmi >= 12) {
        std::memcpy(&dibHeight, record + offBmi + 8, 4);
    }
    if (dibOrigin && dibHeight > 0 && cbBmi >= 40) {
        src.moveTop(whole.height() - src.top() - src.height());
    }
    if (src.isEmpty() || dest.width() == 0 || dest.height() == 0) {
        return;
    }
    // Bitmap pixels to logical units (a negative destination size mirrors), then to the image.
    const double sx = dest.width() / src.width(), sy = dest.height() / src.height();
    const QTransform toDest(sx, 0, 0, sy, dest.left() - src.left() * sx,
                            dest.top() - src.top() * sy);
    const QTransform toImage = toDest * m_painter.transform();
    bool invertible = false;
    const QTransform fromImage = toImage.inverted(&invertible);
    if (!invertible) {
        return;
    }
    const QRectF image(0, 0, m_painter.device()->width(), m_painter.device()->height());
    // Widened by a pixel for the smoothing at the edges.
    const QRect visible = (fromImage.mapRect(image).adjusted(-1, -1, 1, 1) & src).toAlignedRect() &
                          QRect(QPoint(0, 0), whole);
    if (visible.isEmpty()) {
        return;
    }
    const QRectF drawn = toImage.mapRect(QRectF(visible));
    // Clamped while still a double: a drawn size past int's range is no size at all.
    auto side = [](double drawnSide, int visibleSide) {
        return std::isfinite(drawnSide)
                   ? static_cast<int>(std::clamp(std::ceil(drawnSide), 1.0, double(visibleSide)))
                   : visibleSide;
    };
    const PictureView part{visible, QSize(side(drawn.width(), visible.width()),
                                          side(drawn.height(), visible.height()))};
    QImage piece = embedded(record, offBmi, cbBmi, offBits, cbBits, &part).image;
    if (piece.isNull()) {
        return;
    }
    QRectF target(
        toDest.map(QPointF(visible.topLeft())),
        toDest.map(QPointF(visible.left() + visible.width(), visible.top() + visible.height())));
    const bool flipX = target.width() < 0, flipY = target.height() < 0;
    if (flipX || flipY) {
        piece = piece.mirrored(flipX, flipY);
        target = target.normalized();
    }
    chargeDrawing(0, m_painter.transform().mapRect(target));
    m_painter.setCompositionMode(rasterMode(rop));
    m_painter.drawImage(target, piece, QRectF(piece.rect()));
}

} // namespace velmora::loaders
