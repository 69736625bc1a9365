// The text record: a string placed, measured and drawn in the font and colours in force.

#include "compose/loaders/linux/EmfRecords.h"

#include <QFontMetricsF>
#include <QLineF>

#include <cstring>

namespace velmora::loaders {

using namespace emf;

// Draws one text record in two stages: checkAhead() refuses an unaffordable letter count from the
// record's fixed head, and text() then reads the variable parts, lays the string out and paints
// it. Layout is done in image pixels around the mapped reference point, while the record's
// rectangle is filled and clipped through the full transform. The font, colours, alignment and
// current position come from m_state, and the current position is written back when the alignment
// asks for it. Work is charged to the budget before the painting it pays for.
std::span<const EmfPlayer::Handler> EmfPlayer::textHandlers() {
    static const Handler handlers[] = {
        {U_EMR_EXTTEXTOUTW, offsetof(U_EMREXTTEXTOUTW, emrtext) + sizeof(U_EMRTEXT),
         &EmfPlayer::text},
    };
    return handlers;
}

void EmfPlayer::checkAhead(const uchar* head, quint32 type, quint32 available) {
    constexpr quint32 fixed = offsetof(U_EMREXTTEXTOUTW, emrtext) + sizeof(U_EMRTEXT);
    // Fewer bytes than the fixed part cannot give a letter count, so nothing is checked then. With
    // an unspent budget, 233,333 letters pass (69,999,900 units) and one more fails.
    if (type == U_EMR_EXTTEXTOUTW && available >= fixed) {
        U_EMREXTTEXTOUTW t;
        // Copied because head need not be aligned for the struct.
        std::memcpy(&t, head, fixed);
        m_budget.checkAhead(qint64(t.emrtext.nChars) * MetafileBudget::LetterCost);
    }
}

void EmfPlayer::text(const Record& r) {
    const uchar* record = r.data;
    const quint32 size = r.size;
    const U_EMRTEXT& t = r.as<U_EMREXTTEXTOUTW>().emrtext;
    if (t.nChars == 0) {
        return;
    }
    // Must come before the string is allocated: it ties nChars to bytes the record really holds,
    // at two per UTF-16 unit.
    fits(t.offString, t.nChars, 2, size);
    // Each letter is measured and drawn on its own.
    m_budget.charge(qint64(t.nChars) * MetafileBudget::LetterCost);
    // The string and spacing array may sit at any offset: copy them rather than read in place.
    QString str(static_cast<qsizetype>(t.nChars), Qt::Uninitialized);
    std::memcpy(str.data(), record + t.offString, std::size_t(t.nChars) * 2);
    // The optional rectangle comes right after the fixed part and pushes the spacing offset back
    // by its own size, so dxAt moves on as fields are read.
    quint32 dxAt = offsetof(U_EMREXTTEXTOUTW, emrtext) + sizeof(U_EMRTEXT);
    std::optional<QRectF> box;
    if (!(t.fOptions & U_ETO_NO_RECT)) {
        if (dxAt + sizeof(U_RECTL) > size) {
            return;
        }
        U_RECTL rcl;
        std::memcpy(&rcl, record + dxAt, sizeof rcl);
        box = rect(rcl);
        dxAt += sizeof(U_RECTL);
    }
    std::vector<quint32> dx;
    if (dxAt + 4 <= size) {
        quint32 offDx;
        std::memcpy(&offDx, record + dxAt, 4);
        // Summed in 64 bits, as a large offset could wrap in 32 and seem to fit. Spacing that is
        // missing or overruns the record leaves dx empty, and the font's own advances are used.
        if (offDx != 0 && quint64(offDx) + quint64(t.nChars) * 4 <= size) {
            dx.resize(t.nChars);
            std::memcpy(dx.data(), record + offDx, std::size_t(t.nChars) * 4);
        }
    }

    const QTransform full = fullTransform();
    const bool moves = m_state.textAlign & U_TA_UPDATECP;
    const QPointF ref = moves ? m_state.current : point(t.ptlReference);
    if (box && (t.fOptions & U_ETO_OPAQUE)) {
        chargeDrawing(0, full.mapRect(*box));
        m_painter.setTransform(full);
        m_painter.fillRect(*box, m_state.bkColor);
    }

    // Text stays upright whatever the mapping's direction: place it in image pixels.
    const double scaleX = QLineF(full.map(QPointF(0, 0)), full.map(QPointF(1, 0))).length();
    // The length of a mapped unit step ignores direction, so a vertical scale of -0.5 still gives
    // letters half the size.
    const double scaleY = QLineF(full.map(QPointF(0, 0)), full.map(QPointF(0, 1))).length();
    const Font& f = m_state.font;
    QFont font(f.face);
    const double pixels = std::abs(f.height) * scaleY;
    // Letters taller than twice the picture's diagonal cannot show more than that.
    const double largest = std::min(4096.0, 2 * imageDiagonal());
    // Limited before rounding so a huge scale cannot overflow the int, and kept at 1 or more
    // because Qt rejects a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(pixels, largest)))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    // The font is measured once and resized so that its whole line fits the height: 20 pixels
    // wanted and 24 measured gives 20 * 20 / 24, rounded to 17.
    if (f.height > 0) { // cell height: leading included
        const QFontMetricsF m(font);
        if (m.height() > 0) {
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(font.pixelSize() *
                                                         std::min(pixels, largest) / m.height()))));
        }
    }
    // Taken after the last size change, since the advances and baseline below depend on it.
    const QFontMetricsF metrics(font);

    // One entry per UTF-16 unit, matching the spacing array. The total width is needed before the
    // start can be aligned.
    std::vector<double> advances;
    double width = 0;
    for (qsizetype i = 0; i < str.size(); ++i) {
        const double a = !dx.empty() ? dx[static_cast<std::size_t>(i)] * scaleX
                                     : metrics.horizontalAdvance(str.at(i));
        advances.push_back(a);
        width += a;
    }
    double x = 0;
    // U_TA_CENTER includes the bit of U_TA_RIGHT, so the masked value is compared whole. A width
    // of 80 starts at -80 for right and -40 for centre.
    switch (m_state.textAlign & U_TA_CENTER) {
    case U_TA_RIGHT:
        x = -width;
        break;
    case U_TA_CENTER:
        x = -width / 2;
        break;
    default:
        break;
    }
    double baseline = metrics.ascent();
    // U_TA_BASELINE includes the bit of U_TA_BOTTOM, so it has to be tested first and in full.
    if ((m_state.textAlign & U_TA_BASELINE) == U_TA_BASELINE) {
        baseline = 0;
    } else if (m_state.textAlign & U_TA_BOTTOM) {
        baseline = -metrics.descent();
    }

    QTransform at = QTransform::fromTranslate(full.map(ref).x(), full.map(ref).y());
    // Qt turns clockwise for positive angles where y grows downwards; the minus makes the text
    // turn the other way, about the reference point.
    at.rotate(-f.escapement);
    chargeDrawing(0, at.mapRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height())));
    m_painter.save();
    if (box && (t.fOptions & U_ETO_CLIPPED)) {
        // The clip rectangle is in the record's units, so it is set under the full transform
        // before switching to the text's own. The surrounding save and restore keep it from
        // outlasting this record.
        m_painter.setTransform(full);
        m_painter.setClipRect(*box, Qt::IntersectClip);
    }
    m_painter.setTransform(at);
    m_painter.setFont(font);
    // Skipped when the record asks for an opaque rectangle, which has its own fill above.
    if (m_state.opaqueBackground && !(t.fOptions & U_ETO_OPAQUE)) {
        m_painter.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height()),
                           m_state.bkColor);
    }
    m_painter.setPen(m_state.textColor);
    double pos = x;
    for (qsizetype i = 0; i < str.size(); ++i) {
        qsizetype n = 1;
        // Both halves of a surrogate pair must be drawn in one call to form a letter, and both
        // advances are added. For a pair at 3 and 4, i becomes 4 here and the loop moves it to 5.
        if (str.at(i).isHighSurrogate() && i + 1 < str.size()) {
            n = 2;
        }
        m_painter.drawText(QPointF(pos, baseline), str.mid(i, n));
        for (qsizetype k = 0; k < n; ++k) {
            pos += advances[static_cast<std::size_t>(i + k)];
        }
        i += n - 1;
    }
    m_painter.restore();
    if (moves) {
        // The width is in image pixels, so it is added there and mapped back: at a plain scale of
        // 0.5, a width of 40 moves the position by 80 units.
        const QTransform back = full.inverted();
        m_state.current = back.map(full.map(ref) + QPointF(width, 0));
    }
}

} // namespace velmora::loaders
