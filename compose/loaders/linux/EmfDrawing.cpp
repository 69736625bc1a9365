// The drawing records: lines, polygons, curves and shapes, drawn at once or gathered into the
// figure between BEGINPATH and ENDPATH and drawn by FILLPATH or STROKEPATH.

#include "compose/loaders/linux/EmfRecords.h"

#include <QLineF>

#include <limits>

namespace velmora::loaders {

using namespace emf;

// The second value of each entry is the fixed part that play() checks before the handler casts the
// record. For records ending in an array it is the array's offset, not the struct's size, so an
// empty array still passes; the handler then checks the count itself.
std::span<const EmfPlayer::Handler> EmfPlayer::drawingHandlers() {
    constexpr std::size_t poly = offsetof(U_EMRPOLYBEZIER, aptl);
    constexpr std::size_t poly16 = offsetof(U_EMRPOLYBEZIER16, apts);
    constexpr std::size_t polyPoly = offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
    constexpr std::size_t polyPoly16 = offsetof(U_EMRPOLYPOLYLINE16, aPolyCounts);
    static const Handler handlers[] = {
        {U_EMR_POLYBEZIER, poly, &EmfPlayer::poly},
        {U_EMR_POLYGON, poly, &EmfPlayer::poly},
        {U_EMR_POLYLINE, poly, &EmfPlayer::poly},
        {U_EMR_POLYBEZIERTO, poly, &EmfPlayer::poly},
        {U_EMR_POLYLINETO, poly, &EmfPlayer::poly},
        {U_EMR_POLYBEZIER16, poly16, &EmfPlayer::poly16},
        {U_EMR_POLYGON16, poly16, &EmfPlayer::poly16},
        {U_EMR_POLYLINE16, poly16, &EmfPlayer::poly16},
        {U_EMR_POLYBEZIERTO16, poly16, &EmfPlayer::poly16},
        {U_EMR_POLYLINETO16, poly16, &EmfPlayer::poly16},
        {U_EMR_POLYPOLYLINE, polyPoly, &EmfPlayer::polyPoly},
        {U_EMR_POLYPOLYGON, polyPoly, &EmfPlayer::polyPoly},
        {U_EMR_POLYPOLYLINE16, polyPoly16, &EmfPlayer::polyPoly16},
        {U_EMR_POLYPOLYGON16, polyPoly16, &EmfPlayer::polyPoly16},
        {U_EMR_MOVETOEX, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::moveTo},
        {U_EMR_LINETO, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::lineTo},
        {U_EMR_RECTANGLE, sizeof(U_EMRELLIPSE), &EmfPlayer::rectangleOrEllipse},
        {U_EMR_ELLIPSE, sizeof(U_EMRELLIPSE), &EmfPlayer::rectangleOrEllipse},
        {U_EMR_ROUNDRECT, sizeof(U_EMRROUNDRECT), &EmfPlayer::roundRect},
        {U_EMR_BEGINPATH, sizeof(U_EMR), &EmfPlayer::beginPath},
        {U_EMR_CLOSEFIGURE, sizeof(U_EMR), &EmfPlayer::closeFigure},
        {U_EMR_ABORTPATH, sizeof(U_EMR), &EmfPlayer::abortPath},
        {U_EMR_FILLPATH, sizeof(U_EMR), &EmfPlayer::drawFigure},
        {U_EMR_STROKEPATH, sizeof(U_EMR), &EmfPlayer::drawFigure},
        {U_EMR_STROKEANDFILLPATH, sizeof(U_EMR), &EmfPlayer::drawFigure},
    };
    return handlers;
}

void EmfPlayer::poly(const Record& r) {
    const auto& p = r.as<U_EMRPOLYBEZIER>();
    // The count comes from the file, so it is checked before the points are walked: three points
    // of 8 bytes need 24 bytes after the array's offset. A count that reaches past the record
    // throws Damaged.
    fits(offsetof(U_EMRPOLYBEZIER, aptl), p.cptl, sizeof(U_POINTL), r.size);
    polyRecord(r.type, p.cptl, p.aptl);
}

void EmfPlayer::poly16(const Record& r) {
    const auto& p = r.as<U_EMRPOLYBEZIER16>();
    fits(offsetof(U_EMRPOLYBEZIER16, apts), p.cpts, sizeof(U_POINT16), r.size);
    polyRecord(r.type, p.cpts, p.apts);
}

void EmfPlayer::polyPoly(const Record& r) {
    const auto& p = r.as<U_EMRPOLYPOLYLINE>();
    constexpr quint64 countsAt = offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
    fits(countsAt, p.nPolys, 4, r.size);
    // The points follow nPolys counts of 4 bytes each, so with two polygons they start 8 bytes
    // after countsAt. The product is taken in 64 bits because 0x40000000 * 4 would wrap to 0 in
    // 32.
    fits(countsAt + quint64(p.nPolys) * 4, p.cptl, sizeof(U_POINTL), r.size);
    const auto* pts = reinterpret_cast<const U_POINTL*>(p.aPolyCounts + p.nPolys);
    polyPolyRecord(r.type, p.nPolys, p.aPolyCounts, p.cptl, pts);
}

void EmfPlayer::polyPoly16(const Record& r) {
    const auto& p = r.as<U_EMRPOLYPOLYLINE16>();
    constexpr quint64 countsAt = offsetof(U_EMRPOLYPOLYLINE16, aPolyCounts);
    fits(countsAt, p.nPolys, 4, r.size);
    fits(countsAt + quint64(p.nPolys) * 4, p.cpts, sizeof(U_POINT16), r.size);
    const auto* pts = reinterpret_cast<const U_POINT16*>(p.aPolyCounts + p.nPolys);
    polyPolyRecord(r.type, p.nPolys, p.aPolyCounts, p.cpts, pts);
}

void EmfPlayer::moveTo(const Record& r) {
    m_state.current = point(r.as<U_EMRMOVETOEX>().ptl);
    if (m_figure) {
        m_budget.checkShape(m_figure->elementCount() + 1);
        m_figure->moveTo(m_state.current);
    }
}

void EmfPlayer::lineTo(const Record& r) {
    const QPointF to = point(r.as<U_EMRMOVETOEX>().ptl);
    if (m_figure) {
        m_budget.checkShape(m_figure->elementCount() + 2);
        // QPainterPath would start an empty path at (0, 0), so the current position is put in
        // first.
        if (m_figure->elementCount() == 0) {
            m_figure->moveTo(m_state.current);
        }
        m_figure->lineTo(to);
    } else {
        prepare(true, false);
        QPainterPath line(m_state.current);
        line.lineTo(to);
        drawPath(line);
    }
    m_state.current = to;
}

void EmfPlayer::rectangleOrEllipse(const Record& r) {
    QPainterPath path;
    const QRectF box = rect(r.as<U_EMRELLIPSE>().rclBox);
    if (r.type == U_EMR_RECTANGLE) {
        path.addRect(box);
    } else {
        path.addEllipse(box);
    }
    shape(path, true);
}

void EmfPlayer::roundRect(const Record& r) {
    const auto& rr = r.as<U_EMRROUNDRECT>();
    QPainterPath path;
    // The record gives the full width and height of the corner ellipse while Qt wants radii: a 20
    // by 10 corner becomes 10 and 5.
    path.addRoundedRect(rect(rr.rclBox), rr.szlCorner.cx / 2.0, rr.szlCorner.cy / 2.0);
    shape(path, true);
}

void EmfPlayer::beginPath(const Record&) {
    // An engaged m_figure, even an empty one, is what makes the other records gather instead of
    // draw. A second BEGINPATH drops what the first had gathered.
    m_figure = QPainterPath();
}

void EmfPlayer::closeFigure(const Record&) {
    if (m_figure) {
        m_figure->closeSubpath();
    }
}

void EmfPlayer::abortPath(const Record&) {
    m_figure.reset();
}

void EmfPlayer::drawFigure(const Record& r) {
    if (m_figure) {
        QPainterPath path = *m_figure;
        // Drawing uses the figure up: another FILLPATH or STROKEPATH without a new BEGINPATH does
        // nothing.
        m_figure.reset();
        path.setFillRule(m_state.fillRule);
        // FILLPATH turns off the pen and STROKEPATH the brush; STROKEANDFILLPATH passes both tests
        // and keeps both.
        prepare(r.type != U_EMR_FILLPATH, r.type != U_EMR_STROKEPATH);
        drawPath(path);
    }
}

double EmfPlayer::imageDiagonal() const {
    return std::hypot(m_painter.device()->width(), m_painter.device()->height());
}

// Copies the device context to the painter. chargePath and drawPath read the transform, pen and
// brush back from there, so this has to run before them.
void EmfPlayer::prepare(bool withPen, bool withBrush) {
    const QTransform full = fullTransform();
    m_painter.setTransform(full);
    QPen pen = withPen ? m_state.pen : QPen(Qt::NoPen);
    // A pen wider than twice the picture's diagonal shows nothing more than one that wide, and
    // costs far more to stroke.
    const double scale = std::sqrt(std::abs(full.determinant()));
    // scale is the mapping's mean scale: 4 across and 1 down gives 2. A 300 by 400 image has a
    // diagonal of 500, so at scale 2 the pen is cut to 1000 / 2 = 500 units. A scale of zero is
    // skipped, as it would be the divisor.
    if (pen.style() != Qt::NoPen && scale > 0 && pen.widthF() * scale > 2 * imageDiagonal()) {
        pen.setWidthF(2 * imageDiagonal() / scale);
    }
    m_painter.setPen(pen);
    m_painter.setBrush(withBrush ? m_state.brush : QBrush(Qt::NoBrush));
    m_painter.setBackground(m_state.bkColor);
    m_painter.setBackgroundMode(m_state.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

namespace {

// The length of a path's control polygon once mapped (never less than the path's own), each
// segment counted only as far as it can reach across the picture.
double mappedLength(const QPainterPath& path, const QTransform& full, double reach) {
    double length = 0;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF p = full.map(QPointF(path.elementAt(i)));
        if (!path.elementAt(i).isMoveTo()) {
            length += std::min(QLineF(last, p).length(), reach);
        }
        last = p;
    }
    return length;
}

// True when the mapping stretches one direction far more than the other.
bool lopsided(const QTransform& t) {
    // sum adds the squares of the strongest and weakest stretch and det is their product, so
    // largest / det is the ratio between them. Scaling 8 by 1 gives sum 65, det 8 and largest (65
    // + 63) / 2 = 64, a ratio of 8. Scaling 4 by 1 gives exactly 4, which still counts as even.
    const double sum =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = std::abs(t.determinant());
    // Written as a negation so that a NaN determinant ends here too, along with a mapping that
    // flattens everything to a line.
    if (!(det > 0) || !std::isfinite(sum)) {
        return true;
    }
    const double largest = (sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2;
    constexpr double MaxStretch = 4;
    return largest / det > MaxStretch;
}

} // namespace

void EmfPlayer::chargePath(const QPainterPath& path) {
    const qint64 elements = path.elementCount();
    m_budget.checkShape(elements);
    const QTransform full = m_painter.transform();
    const double width = m_painter.device()->width(), height = m_painter.device()->height();
    double units =
        double(MetafileBudget::DrawCost) + double(elements) * MetafileBudget::ElementCost;
    if (m_painter.brush().style() != Qt::NoBrush) {
        // The rows and pixels of its box inside the picture.
        const QRectF box = full.mapRect(path.controlPointRect()) & QRectF(0, 0, width, height);
        // A box without a finite height counts as the full picture. The charge assumes that each
        // element crosses every row of the box: 4 elements over 100 rows are 400 crossings.
        const double rows = std::isfinite(box.height()) ? std::max(0.0, box.height()) : height;
        units += pixelsWithin(box, width, height) / MetafileBudget::FillPixelsPerUnit +
                 double(elements) * rows * MetafileBudget::CrossingCost;
    }
    const QPen pen = m_painter.pen();
    if (pen.style() != Qt::NoPen) {
        // Its length times the pen's width.
        const double penPixels = pen.isCosmetic()
                                     ? pen.widthF()
                                     : pen.widthF() * std::sqrt(std::abs(full.determinant()));
        units += mappedLength(path, full, 5 * imageDiagonal()) *
                 std::clamp(penPixels, 1.0, 2 * imageDiagonal()) /
                 MetafileBudget::StrokePixelsPerUnit;
    }
    m_budget.charge(units);
}

void EmfPlayer::checkDashes(const QPainterPath& path, const QPen& pen, const QTransform& full) {
    if (pen.style() == Qt::SolidLine) {
        return;
    }
    // A dashed outline is a shape of a few points for every dash, all along the path, however
    // far it reaches past the picture: the dashes are counted before Qt makes them.
    double pattern = 0;
    // Dash lengths are multiples of the pen's width. A pattern adding up to 6 with a pen 2 wide
    // repeats every 12 units, so a path 1200 long holds 100 repeats, counted as 800 points.
    for (const qreal dash : pen.dashPattern()) {
        pattern += std::max(dash, 0.0);
    }
    const bool cosmetic = pen.isCosmetic();
    const double period = pattern * (cosmetic ? std::max(1.0, pen.widthF()) : pen.widthF());
    if (!(period > 0)) {
        return;
    }
    const double infinite = std::numeric_limits<double>::infinity();
    // Length and period must share a unit: pixels for a cosmetic pen, logical units for the
    // others, whose dashes scale with the mapping.
    const double length = mappedLength(path, cosmetic ? full : QTransform(), infinite);
    constexpr double PointsPerDash = 8;
    const double points = length / period * PointsPerDash;
    // Infinity and NaN fail the comparison and take the limit, as a huge count does; casting them
    // to an integer would be undefined.
    m_budget.checkShape(points < 1e15 ? static_cast<qint64>(points) : qint64(1e15));
}

// A path near the picture goes to Qt whole; one that reaches far out, or has lopsided dashes, is
// turned into filled shapes cut to the picture's surroundings. Either way the painter ends up as
// prepare() left it.
void EmfPlayer::drawPath(const QPainterPath& path) {
    chargePath(path);
    const QTransform full = m_painter.transform();
    const double margin = 2 * imageDiagonal();
    // On a 300 by 400 image the margin is 1000, so reach spans -1000 to 1300 across and -1000 to
    // 1400 down. Edges made by the cut fall outside the picture.
    const QRectF reach = QRectF(0, 0, m_painter.device()->width(), m_painter.device()->height())
                             .adjusted(-margin, -margin, margin, margin);
    // Qt flattens a dashed stroke's curves (its caps and joins) finely enough for the most
    // stretched direction of a lopsided mapping: hundreds of points a dash. Such outlines are
    // stroked below, counted, and only then filled.
    const Qt::PenStyle style = m_painter.pen().style();
    const bool lopsidedDashes = style != Qt::NoPen && style != Qt::SolidLine && lopsided(full);
    if (reach.contains(full.mapRect(path.controlPointRect())) && !lopsidedDashes) {
        if (style != Qt::NoPen) {
            checkDashes(path, m_painter.pen(), full);
        }
        m_painter.drawPath(path);
        return;
    }
    // Qt strokes and fills all of a shape, however far it reaches past the picture: a line
    // millions of pixels long takes seconds. Only the part near the picture can show, so the
    // outline (stroked where it is, then mapped) is cut to that before it is filled.
    if (!isFinitePath(full.map(path))) {
        return;
    }
    QPainterPath area;
    area.addRect(reach);
    const QPen pen = m_painter.pen();
    const QBrush brush = m_painter.brush();
    m_painter.setTransform(QTransform());
    m_painter.setPen(Qt::NoPen);
    if (brush.style() != Qt::NoBrush) {
        QBrush mapped = brush; // patterns keep their place in the mapped space
        mapped.setTransform(brush.transform() * full);
        m_painter.setBrush(mapped);
        m_painter.drawPath(full.map(path).intersected(area));
    }
    // Drawn after the fill, which would otherwise cover the inner half of the outline.
    if (pen.style() != Qt::NoPen) {
        checkDashes(path, pen, full);
        QPainterPathStroker stroker(pen);
        QPainterPath outline;
        // A cosmetic width is in pixels, so the path is mapped first and then stroked. Other pens
        // are stroked in logical units and the outline is mapped, so an uneven mapping also makes
        // the line thicker in one direction.
        if (pen.isCosmetic()) {
            stroker.setWidth(std::max(1.0, pen.widthF()));
            outline = stroker.createStroke(full.map(path));
        } else {
            outline = full.map(stroker.createStroke(path));
        }
        m_budget.checkShape(outline.elementCount());
        // chargePath has already charged the stroked pixels, so this adds the outline's points and
        // no area.
        m_budget.draw(outline.elementCount(), 0);
        m_painter.setBrush(pen.brush());
        m_painter.drawPath(outline.intersected(area));
    }
    m_painter.setTransform(full);
    m_painter.setPen(pen);
    m_painter.setBrush(brush);
}

void EmfPlayer::shape(const QPainterPath& path, bool fill) {
    // While a figure is gathered the fill flag has no effect: the record that draws the figure
    // picks pen and brush.
    if (m_figure) {
        m_budget.checkShape(m_figure->elementCount() + path.elementCount());
        m_figure->addPath(path);
        return;
    }
    prepare(true, fill);
    drawPath(path);
}

template <typename Point>
void EmfPlayer::polyRecord(quint32 type, quint32 count, const Point* pts) {
    if (count == 0) {
        return;
    }
    const bool continues = type == U_EMR_POLYLINETO16 || type == U_EMR_POLYLINETO ||
                           type == U_EMR_POLYBEZIERTO16 || type == U_EMR_POLYBEZIERTO;
    const bool bezier = type == U_EMR_POLYBEZIER16 || type == U_EMR_POLYBEZIER ||
                        type == U_EMR_POLYBEZIERTO16 || type == U_EMR_POLYBEZIERTO;
    const bool polygon = type == U_EMR_POLYGON16 || type == U_EMR_POLYGON;

    // Inside BEGINPATH the points extend the figure; otherwise they are drawn at once.
    QPainterPath own;
    QPainterPath& path = m_figure ? *m_figure : own;
    m_budget.checkShape(path.elementCount() + qint64(count));
    path.setFillRule(m_state.fillRule);
    quint32 i = 0;
    // A record that does not continue opens a subpath at its first point. A continuing one treats
    // that point as a target and goes on from the figure's end, or from the current position when
    // there is no figure or it is empty.
    if (!continues) {
        path.moveTo(point(pts[0]));
        i = 1;
    } else if (path.elementCount() == 0 || !m_figure) {
        path.moveTo(m_state.current);
    }
    if (bezier) {
        // Seven points of POLYBEZIER make a start and two curves, at i = 1 and 4; an eighth would
        // be ignored. POLYBEZIERTO brings no start point, so six make two curves.
        for (; i + 3 <= count; i += 3) {
            path.cubicTo(point(pts[i]), point(pts[i + 1]), point(pts[i + 2]));
        }
    } else {
        for (; i < count; ++i) {
            path.lineTo(point(pts[i]));
        }
    }
    if (polygon) {
        path.closeSubpath();
    }
    // The records that start from the current position also move it; the others leave it where it
    // was.
    if (continues) {
        m_state.current = path.currentPosition();
    }
    if (!m_figure) {
        prepare(true, polygon);
        drawPath(path);
    }
}

template <typename Point>
void EmfPlayer::polyPolyRecord(quint32 type, quint32 polys, const quint32* counts, quint32 total,
                               const Point* pts) {
    // Counts one more element for each polygon, the line that closing it may add.
    m_budget.checkShape(qint64(total) + polys + (m_figure ? m_figure->elementCount() : 0));
    QPainterPath path;
    path.setFillRule(m_state.fillRule);
    const bool polygon = type == U_EMR_POLYPOLYGON16 || type == U_EMR_POLYPOLYGON;
    quint64 at = 0;
    for (quint32 k = 0; k < polys; ++k) {
        const quint32 n = counts[k];
        // The counts may add up to more than total. With 7 points and counts of 3 and 5 the first
        // polygon is kept and the loop stops, as 3 + 5 runs past 7. The 64-bit at keeps the sum
        // from wrapping.
        if (at + n > total) {
            break;
        }
        for (quint32 i = 0; i < n; ++i) {
            const QPointF p = point(pts[at + i]);
            if (i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        if (polygon && n > 0) {
            path.closeSubpath();
        }
        at += n;
    }
    // The polygons go out as one path, so where they overlap the fill rule decides what is a hole.
    shape(path, polygon);
}

} // namespace velmora::loaders
