/*
 * Sends each record to the member function that plays it. The tables of the six kinds are merged
 * into one array indexed by record type; play() looks the type up, checks that the record holds
 * the handler's fixed part and then calls it, so handlers can read those fields unchecked.
 */
#include "compose/loaders/linux/EmfPlayer.h"

#include "compose/loaders/linux/EmfRecords.h"

#include <array>

namespace velmora::loaders {

EmfPlayer::EmfPlayer(QPainter& painter, const QTransform& deviceToImage, QPointF dotsPerMm,
                     int handleCount, const QString& path, MetafileBudget& budget)
    : m_painter(painter), m_deviceToImage(deviceToImage), m_dotsPerMm(dotsPerMm), m_path(path),
      m_budget(budget), m_handleCount(static_cast<std::size_t>(std::max(handleCount, 1))) {}

void EmfPlayer::chargeDrawing(qint64 elements, const QRectF& imageArea) {
    m_budget.draw(elements, pixelsWithin(imageArea, m_painter.device()->width(),
                                         m_painter.device()->height()));
}

const EmfPlayer::Handler* EmfPlayer::handlerFor(quint32 type) {
    // Built on first use and kept. Types that no table lists stay null, which play() takes as
    // nothing to do.
    static const auto byType = [] {
        std::array<const Handler*, U_EMR_MAX + 1> table{};
        for (const auto& kind : {stateHandlers(), objectHandlers(), clipHandlers(),
                                 drawingHandlers(), textHandlers(), bitmapHandlers()}) {
            for (const Handler& h : kind) {
                table[h.type] = &h;
            }
        }
        return table;
    }();
    return type < byType.size() ? byType[type] : nullptr;
}

void EmfPlayer::play(const uchar* record, quint32 type, quint32 size) {
    // Records without a handler have no visible effect here (palettes, comments, EMF+ ...).
    const Handler* handler = handlerFor(type);
    // Runs before the cast in Record::as(). A record without a handler must still hold a plain
    // header.
    emf::fits(0, 1, handler ? handler->fixedPart : sizeof(U_EMR), size);
    if (handler) {
        (this->*handler->play)(Record{record, type, size});
    }
}

} // namespace velmora::loaders
