// The clipping records: a region, a rectangle or the figure between BEGINPATH and ENDPATH
// combined with the clip in force.

#include "compose/loaders/linux/EmfRecords.h"

namespace velmora::loaders {

using namespace emf;

// The region record is listed with its size up to RgnData only, because one that resets the clip
// carries no region; selectClipRegion checks the rest itself.
std::span<const EmfPlayer::Handler> EmfPlayer::clipHandlers() {
    static const Handler handlers[] = {
        {U_EMR_SELECTCLIPPATH, sizeof(U_EMRSETMAPMODE), &EmfPlayer::selectClipPath},
        {U_EMR_INTERSECTCLIPRECT, sizeof(U_EMRELLIPSE), &EmfPlayer::clipRect},
        {U_EMR_EXCLUDECLIPRECT, sizeof(U_EMRELLIPSE), &EmfPlayer::clipRect},
        {U_EMR_EXTSELECTCLIPRGN, offsetof(U_EMREXTSELECTCLIPRGN, RgnData),
         &EmfPlayer::selectClipRegion},
    };
    return handlers;
}

void EmfPlayer::selectClipPath(const Record& r) {
    // The figure is used up here, even if the mode turns out to be unknown; without one the record
    // does nothing.
    if (m_figure) {
        QPainterPath path = *m_figure;
        m_figure.reset();
        path.setFillRule(m_state.fillRule);
        combineClip(fullTransform().map(path), r.as<U_EMRSETMAPMODE>().iMode);
    }
}

void EmfPlayer::clipRect(const Record& r) {
    QPainterPath area;
    area.addRect(rect(r.as<U_EMREXCLUDECLIPRECT>().rclClip));
    // Mapped as a path, not as a rectangle, so a rotation in the transform is kept.
    combineClip(fullTransform().map(area),
                r.type == U_EMR_INTERSECTCLIPRECT ? U_RGN_AND : U_RGN_DIFF);
}

void EmfPlayer::selectClipRegion(const Record& r) {
    const auto& c = r.as<U_EMREXTSELECTCLIPRGN>();
    // Without region data, copy mode removes the clip and the other modes change nothing.
    if (c.cbRgnData == 0) {
        if (c.iMode == U_RGN_COPY) {
            m_state.clip.reset();
            applyClip();
        }
        return;
    }
    const quint64 rectsAt = offsetof(U_EMREXTSELECTCLIPRGN, RgnData) + sizeof(U_RGNDATAHEADER);
    // The header must be known to lie inside the record before nCount is read, and nCount
    // rectangles must fit before the loop reads them.
    fits(rectsAt, 0, 0, r.size);
    const U_RGNDATAHEADER& h = c.RgnData[0].rdh;
    fits(rectsAt, h.nCount, sizeof(U_RECTL), r.size);
    // Merging the rectangles costs about the square of their number.
    m_budget.draw(qint64(h.nCount) * h.nCount, 0);
    QPainterPath area;
    const auto* rects = reinterpret_cast<const U_RECTL*>(r.data + rectsAt);
    for (quint32 i = 0; i < h.nCount; ++i) {
        area.addRect(rect(rects[i])); // device units, right and bottom excluded
    }
    // Under the default odd-even rule, overlapping rectangles would cut holes in each other;
    // winding makes them a union.
    area.setFillRule(Qt::WindingFill);
    combineClip(m_deviceToImage.map(area.simplified()), c.iMode);
}

void EmfPlayer::applyClip() {
    // The stored clip is in image pixels, so the painter's transform is reset before it is set. It
    // stays reset afterwards.
    m_painter.setTransform(QTransform());
    if (m_state.clip) {
        // Laid over the picture row by row.
        m_budget.draw(m_state.clip->elementCount(), 8.0 * m_painter.device()->height());
        m_painter.setClipPath(*m_state.clip, Qt::ReplaceClip);
    } else {
        m_painter.setClipping(false);
    }
}

// Takes area in image pixels. A path that is not finite leaves the clip as it was.
void EmfPlayer::combineClip(const QPainterPath& area, quint32 mode) {
    if (!isFinitePath(area)) {
        return;
    }
    QPainterPath whole;
    whole.addRect(QRectF(0, 0, m_painter.device()->width(), m_painter.device()->height()));
    // No clip counts as the whole picture, so that excluding a rectangle has something to cut
    // from.
    const QPainterPath current = m_state.clip.value_or(whole);
    // Combining two outlines compares every edge of one with every edge of the other.
    m_budget.draw(qint64(current.elementCount() + 1) * (area.elementCount() + 1), 0);
    switch (mode) {
    case U_RGN_AND:
        m_state.clip = current.intersected(area);
        break;
    case U_RGN_OR:
        m_state.clip = current.united(area);
        break;
    case U_RGN_XOR:
        // Exclusive or: what lies in just one of the two outlines.
        m_state.clip = current.subtracted(area).united(area.subtracted(current));
        break;
    case U_RGN_DIFF:
        m_state.clip = current.subtracted(area);
        break;
    case U_RGN_COPY:
        m_state.clip = area;
        break;
    default:
        // An unknown mode leaves both the stored clip and the painter untouched.
        return;
    }
    applyClip();
}

} // namespace velmora::loaders
