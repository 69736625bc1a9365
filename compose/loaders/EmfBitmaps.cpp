// The bitmap records: embedded device-independent bitmaps drawn with a raster operation, and
// the budget that all of a picture's bitmaps share.

#include "compose/loaders/EmfRecords.h"
#include "compose/loaders/LoaderSupport.h"

#include <cstring>

namespace velmora::loaders {

using namespace emf;

namespace {

// Operations without a case here, plain SRCCOPY among them, draw the source over the destination.
// The codes are full 32-bit raster operation values, so a new case needs the whole number.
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
    // The returned span only points at this table, so it must be static. The size in an entry is
    // that of the struct its handler reads through as<>, so the two have to change together.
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
    // A BITBLT record has no source size: it copies one to one, so the destination's extent serves
    // for the source as well.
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
    // The last argument is true for this record alone, because its source rectangle is counted
    // from the bottom row of a bottom-up bitmap.
    bitmap(r, b.offBmiSrc, b.cbBmiSrc, b.offBitsSrc, b.cbBitsSrc, dest,
           QRectF(point(b.Src), QSizeF(b.cSrc.x, b.cSrc.y)), b.dwRop, true);
}

QImage EmfPlayer::embedded(const uchar* record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                           quint32 cbBits) {
    // All embedded bitmaps together stay within a budget tied to the picture they are drawn
    // on (room for detail finer than its pixels, never more than one picture of the largest
    // size), checked before decoding: a few bytes of records cannot ask for gigabytes.
    qint64 width = 0, height = 0;
    const uchar* info = record + offBmi;
    // The size is peeked from the raw header before decoding. A 12-byte core header holds 16-bit
    // sides at offsets 4 and 6, the others 32-bit sides at 4 and 8, where a negative height means
    // rows stored top-down.
    if (cbBmi >= 16) {
        quint32 headerSize;
        std::memcpy(&headerSize, info, 4);
        if (headerSize == 12) {
            quint16 w, h;
            std::memcpy(&w, info + 4, 2);
            std::memcpy(&h, info + 6, 2);
            width = w;
            height = h;
        } else {
            qint32 w, h;
            std::memcpy(&w, info + 4, 4);
            std::memcpy(&h, info + 8, 4);
            width = std::abs(qint64(w));
            height = std::abs(qint64(h));
        }
    }
    const qint64 picture = qint64(m_painter.device()->width()) * m_painter.device()->height();
    // A 500 x 400 picture gives 64 * 200,000 = 12,800,000 pixels, less than the floor, so its
    // budget is 4096 * 4096 = 16,777,216.
    const qint64 budget =
        std::clamp(64 * picture, qint64(4096) * 4096, MaxPictureSide * MaxPictureSide);
    // Capping the addition at budget + 1 still trips the test below, yet keeps the running total
    // from overflowing on absurd sizes.
    m_bitmapPixels += std::min(width * height, budget + 1);
    if (m_bitmapPixels > budget) {
        throwError(
            QStringLiteral("Metafile \"%1\" is not valid: its bitmaps are too large").arg(m_path));
    }
    return decodeDib(m_path, info, cbBmi, record + offBits, cbBits);
}

void EmfPlayer::bitmap(const Record& r, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                       quint32 cbBits, const QRectF& dest, QRectF src, quint32 rop,
                       bool dibOrigin) {
    const uchar* record = r.data;
    const quint32 size = r.size;
    prepare(false, true);
    if (cbBmi == 0) { // no source: a pattern operation on the destination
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
    // Both blocks must lie inside the record before embedded() forms pointers from their offsets.
    fits(offBmi, cbBmi, 1, size);
    fits(offBits, cbBits, 1, size);
    QImage image = embedded(record, offBmi, cbBmi, offBits, cbBits);
    if (src.isEmpty()) {
        src = QRectF(QPointF(0, 0), image.size());
    }
    // StretchDIBits counts source rows from the bottom of a bottom-up bitmap.
    qint32 dibHeight = 0;
    if (cbBmi >= 12) {
        std::memcpy(&dibHeight, record + offBmi + 8, 4);
    }
    if (dibOrigin && dibHeight > 0 && cbBmi >= 40) {
        // For an image 100 rows high, a source at 10 with height 20 moves to 100 - 10 - 20 = 70.
        // The test for 40 bytes keeps core headers out, whose bytes at offset 8 are not a height.
        src.moveTop(image.height() - src.top() - src.height());
    }
    QRectF target = dest;
    const bool flipX = target.width() < 0, flipY = target.height() < 0;
    if (flipX || flipY) {
        // A negative extent means a mirrored drawing. The image is flipped and the source
        // rectangle with it: in an image 100 wide, columns 10 to 30 become 70 to 90. Only then is
        // the target normalized, since its signs decide the flips.
        image = image.mirrored(flipX, flipY);
        src = QRectF(flipX ? image.width() - src.right() : src.left(),
                     flipY ? image.height() - src.bottom() : src.top(), src.width(), src.height());
        target = target.normalized();
    }
    m_painter.setCompositionMode(rasterMode(rop));
    m_painter.drawImage(target, image, src);
}

} // namespace velmora::loaders
