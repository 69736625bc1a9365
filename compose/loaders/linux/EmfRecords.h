#pragma once

// What the metafile player's files share: reading record fields and checking that they fit.

#include "compose/loaders/linux/EmfPlayer.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <cmath>

#include <uemf.h>

namespace velmora::loaders::emf {

// Throws Damaged unless `count` items of `item` bytes after `at` bytes fit in the record.
inline void fits(quint64 at, quint64 count, quint64 item, quint32 size) {
    // count is at most 2^32 and item at most 8, so the product cannot wrap.
    if (at > size || count * item > size - at) {
        throw EmfPlayer::Damaged{};
    }
}

inline QColor color(const U_COLORREF& c) {
    return QColor(c.Red, c.Green, c.Blue);
}

inline QRectF rect(const U_RECTL& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
}

inline QTransform transform(const U_XFORM& x) {
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

inline QPointF point(const U_POINT16& p) {
    return QPointF(p.x, p.y);
}
inline QPointF point(const U_POINTL& p) {
    return QPointF(p.x, p.y);
}

// Qt's path clipper crashes on coordinates that are not finite (a world transform can make
// them), so such shapes are left out.
inline bool isFinitePath(const QPainterPath& path) {
    const QRectF r = path.controlPointRect();
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

} // namespace velmora::loaders::emf
