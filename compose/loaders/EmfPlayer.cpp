/*
 * Replays the records of an enhanced metafile on a QPainter, one record for each call of play(),
 * which must come in file order because later records build on the state left by earlier ones.
 * Records that set modes, colours or mappings change m_state, and those that create objects fill
 * slots of m_objects, which a later select copies into m_state. Shapes go through prepare(), which
 * turns that state into painter settings, unless a path is being collected in m_figure; then they
 * wait there until a record fills, strokes or clips with it. Clips are kept in image pixels, while
 * other coordinates stay logical until they are drawn. Counts and offsets are checked with fits()
 * before the data behind them is read, and a record that fails throws Damaged.
 */
#include "compose/loaders/EmfPlayer.h"

#include "compose/loaders/LoaderSupport.h"

#include <QFontMetricsF>
#include <QLineF>

#include <cmath>
#include <cstring>

#include <uemf.h>

namespace velmora::loaders {

namespace {

// No check happens here: the caller must know that the record holds at least the fields of T it
// reads. For the fixed fields, play() has made sure of that through fixedPart().
template <typename T> const T& rec(const uchar* record) {
    return *reinterpret_cast<const T*>(record);
}

// The bytes a record of this type holds before its variable part; play() reads no further
// without checking the counts.
std::size_t fixedPart(quint32 type) {
    // Types with the same layout share one struct. A record whose fields play() reads needs a case
    // here, since the default vouches for no more than the type and size at its head.
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
        return offsetof(U_EMRPOLYBEZIER, aptl);
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        return offsetof(U_EMRPOLYBEZIER16, apts);
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
        return offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
        return offsetof(U_EMRPOLYPOLYLINE16, aPolyCounts);
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETVIEWPORTEXTEX:
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTORGEX:
    case U_EMR_MOVETOEX:
    case U_EMR_LINETO:
        return sizeof(U_EMRSETWINDOWEXTEX);
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX:
        return sizeof(U_EMRSCALEVIEWPORTEXTEX);
    case U_EMR_SETMAPMODE:
    case U_EMR_SETBKMODE:
    case U_EMR_SETPOLYFILLMODE:
    case U_EMR_SETTEXTALIGN:
    case U_EMR_SETTEXTCOLOR:
    case U_EMR_SETBKCOLOR:
    case U_EMR_SELECTOBJECT:
    case U_EMR_DELETEOBJECT:
    case U_EMR_SELECTCLIPPATH:
    case U_EMR_RESTOREDC:
        return sizeof(U_EMRSETMAPMODE);
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE:
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_EXCLUDECLIPRECT:
        return sizeof(U_EMRELLIPSE);
    case U_EMR_ROUNDRECT:
        return sizeof(U_EMRROUNDRECT);
    case U_EMR_SETWORLDTRANSFORM:
        return sizeof(U_EMRSETWORLDTRANSFORM);
    case U_EMR_MODIFYWORLDTRANSFORM:
        return sizeof(U_EMRMODIFYWORLDTRANSFORM);
    case U_EMR_CREATEPEN:
        return sizeof(U_EMRCREATEPEN);
    case U_EMR_EXTCREATEPEN:
        // The pen's style entries are left out because createPen() never reads them.
        return offsetof(U_EMREXTCREATEPEN, elp) + offsetof(U_EXTLOGPEN, elpStyleEntry);
    case U_EMR_CREATEBRUSHINDIRECT:
        return sizeof(U_EMRCREATEBRUSHINDIRECT);
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
        return sizeof(U_EMRCREATEDIBPATTERNBRUSHPT);
    case U_EMR_EXTCREATEFONTINDIRECTW:
        // Only the LOGFONT part is required, as createFont() reads nothing after it.
        return offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw) + sizeof(U_LOGFONT);
    case U_EMR_EXTTEXTOUTW:
        // The clip rectangle and the spacing offset come after this part and may be absent, so
        // text() checks for them itself.
        return offsetof(U_EMREXTTEXTOUTW, emrtext) + sizeof(U_EMRTEXT);
    case U_EMR_EXTSELECTCLIPRGN:
        // The region data is not counted: a record without any is valid and can remove the clip.
        return offsetof(U_EMREXTSELECTCLIPRGN, RgnData);
    case U_EMR_BITBLT:
        return sizeof(U_EMRBITBLT);
    case U_EMR_STRETCHBLT:
        return sizeof(U_EMRSTRETCHBLT);
    case U_EMR_STRETCHDIBITS:
        return sizeof(U_EMRSTRETCHDIBITS);
    default:
        return sizeof(U_EMR);
    }
}

// Throws Damaged unless `count` items of `item` bytes after `at` bytes fit in the record.
void fits(quint64 at, quint64 count, quint64 item, quint32 size) {
    // count is at most 2^32 and item at most 8, so the product cannot wrap.
    if (at > size || count * item > size - at) {
        // Testing at > size first keeps size - at from wrapping. In a record of 36 bytes, two
        // 4-byte items at offset 28 just fit, and a third ends up here.
        throw EmfPlayer::Damaged{};
    }
}

QColor color(const U_COLORREF& c) {
    return QColor(c.Red, c.Green, c.Blue);
}

// Normalized because a record may give its edges in either order, and a negative width or height
// would upset the shapes built from it.
QRectF rect(const U_RECTL& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
}

// Both sides multiply row vectors from the left, so the elements carry over in the same order
// without transposing.
QTransform transform(const U_XFORM& x) {
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

Qt::BrushStyle hatch(quint32 style) {
    switch (style) {
    case U_HS_HORIZONTAL:
        return Qt::HorPattern;
    case U_HS_VERTICAL:
        return Qt::VerPattern;
    case U_HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case U_HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case U_HS_CROSS:
        return Qt::CrossPattern;
    case U_HS_DIAGCROSS:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

// Builds the pen for both kinds of pen record. The width is in logical units and grows with the
// mapping only for a geometric pen wider than 1; all others become hairlines that keep their dash
// style.
QPen makePen(quint32 style, double width, const QColor& c, bool geometric) {
    QPen pen(c);
    switch (style & U_PS_STYLE_MASK) {
    case U_PS_NULL:
        return QPen(Qt::NoPen);
    case U_PS_DASH:
        pen.setStyle(Qt::DashLine);
        break;
    case U_PS_DOT:
    case U_PS_ALTERNATE:
        pen.setStyle(Qt::DotLine);
        break;
    case U_PS_DASHDOT:
        pen.setStyle(Qt::DashDotLine);
        break;
    case U_PS_DASHDOTDOT:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    // Solid pens and styles without a case, such as user-defined dashes, keep QPen's solid line.
    default:
        break;
    }
    // A width of one logical unit or less is a one-pixel line whatever the mapping.
    if (!geometric || width <= 1) {
        // Width 0 is Qt's cosmetic pen, one pixel under any transform. The flat cap replaces
        // QPen's default square one, which would lengthen each dash into its gap.
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);
        return pen;
    }
    pen.setWidthF(width);
    switch (style & U_PS_ENDCAP_MASK) {
    case U_PS_ENDCAP_SQUARE:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case U_PS_ENDCAP_FLAT:
        pen.setCapStyle(Qt::FlatCap);
        break;
    // Round caps and joins are the zero value of their bits, so a simple pen, which sets none of
    // them, gets both.
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (style & U_PS_JOIN_MASK) {
    case U_PS_JOIN_BEVEL:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case U_PS_JOIN_MITER:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return pen;
}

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

QPointF point(const U_POINT16& p) {
    return QPointF(p.x, p.y);
}
QPointF point(const U_POINTL& p) {
    return QPointF(p.x, p.y);
}

// Bounds the memory that a long run of SAVEDC records can take; saves beyond it are ignored.
constexpr std::size_t MaxSavedStates = 4096;

} // namespace

// The painter is held by reference and must outlive the player. The object table gets its size
// here and never grows, with at least one slot even if the header's count is zero or negative.
EmfPlayer::EmfPlayer(QPainter& painter, const QTransform& deviceToImage, QPointF dotsPerMm,
                     int handleCount, const QString& path)
    : m_painter(painter), m_deviceToImage(deviceToImage), m_dotsPerMm(dotsPerMm), m_path(path),
      m_objects(static_cast<std::size_t>(std::max(handleCount, 1))) {}

// Maps logical units to device units as (x - windowOrg) * scale + viewportOrg. With window extent
// 2000, viewport extent 1000, window origin 100 and viewport origin 10, the scale is 0.5 and the
// shift 10 - 100 * 0.5 = -40, so x = 300 lands on 110.
QTransform EmfPlayer::pageTransform() const {
    const State& s = m_state;
    double sx = 1, sy = 1;
    double unitMm = 0;
    switch (s.mapMode) {
    case U_MM_LOMETRIC:
        unitMm = 0.1;
        break;
    case U_MM_HIMETRIC:
        unitMm = 0.01;
        break;
    case U_MM_LOENGLISH:
        // A hundredth of an inch, 25.4 / 100 mm; the next mode uses a thousandth, and twips are
        // 1440 to the inch.
        unitMm = 0.254;
        break;
    case U_MM_HIENGLISH:
        unitMm = 0.0254;
        break;
    case U_MM_TWIPS:
        unitMm = 25.4 / 1440;
        break;
    case U_MM_ISOTROPIC:
    case U_MM_ANISOTROPIC:
        // A zero window extent would divide by zero, so the scale then stays at 1.
        if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
        }
        // Isotropic mapping takes the smaller scale for both axes but keeps each axis's direction:
        // 0.5 and -2 become 0.5 and -0.5.
        if (s.mapMode == U_MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    // Other modes, MM_TEXT among them, keep one logical unit to one device pixel with y growing
    // downwards.
    default:
        break;
    }
    if (unitMm > 0) { // metric modes: y grows upwards
        // At 4 dots per mm, LOMETRIC gives 0.1 * 4 = 0.4, so 100 units span 40 device pixels. The
        // extents play no part in these modes; the origins still do.
        sx = unitMm * m_dotsPerMm.x();
        sy = -unitMm * m_dotsPerMm.y();
    }
    return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                      s.viewportOrg.y() - s.windowOrg.y() * sy);
}

QTransform EmfPlayer::fullTransform() const {
    // Qt applies the left factor first: world, then page, then device to image. Changing the order
    // would scale the translations wrongly.
    return m_state.world * pageTransform() * m_deviceToImage;
}

double EmfPlayer::imageDiagonal() const {
    return std::hypot(m_painter.device()->width(), m_painter.device()->height());
}

// Loads the painter from m_state just before a drawing. Changes of state touch only m_state, so a
// drawing that skipped this would use the settings of an earlier one.
void EmfPlayer::prepare(bool withPen, bool withBrush) {
    const QTransform full = fullTransform();
    m_painter.setTransform(full);
    QPen pen = withPen ? m_state.pen : QPen(Qt::NoPen);
    // A pen wider than twice the picture's diagonal shows nothing more than one that wide, and
    // costs far more to stroke.
    const double scale = std::sqrt(std::abs(full.determinant()));
    // On an 800 x 600 image the diagonal is 1000 and the limit 2000 pixels. A pen of 1000 units at
    // scale 4 would be 4000 pixels wide, so it is cut to 2 * 1000 / 4 = 500 units. Testing the
    // scale first avoids dividing by zero under a degenerate mapping.
    if (pen.style() != Qt::NoPen && scale > 0 && pen.widthF() * scale > 2 * imageDiagonal()) {
        pen.setWidthF(2 * imageDiagonal() / scale);
    }
    m_painter.setPen(pen);
    m_painter.setBrush(withBrush ? m_state.brush : QBrush(Qt::NoBrush));
    m_painter.setBackground(m_state.bkColor);
    m_painter.setBackgroundMode(m_state.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    // bitmap() switches to raster operations after its own call of prepare(), and the painter
    // would keep them for the next shape without this reset.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void EmfPlayer::applyClip() {
    // The stored clip is already in image pixels, so it must be set under the identity transform.
    // That transform stays on the painter, and the next drawing has to set its own.
    m_painter.setTransform(QTransform());
    if (m_state.clip) {
        m_painter.setClipPath(*m_state.clip, Qt::ReplaceClip);
    } else {
        m_painter.setClipping(false);
    }
}

// Merges an area, given in image pixels, into the clip by a region mode. No stored clip means that
// everything is visible, so the whole image then stands in as the starting area.
void EmfPlayer::combineClip(const QPainterPath& area, quint32 mode) {
    QPainterPath whole;
    whole.addRect(QRectF(0, 0, m_painter.device()->width(), m_painter.device()->height()));
    const QPainterPath current = m_state.clip.value_or(whole);
    switch (mode) {
    case U_RGN_AND:
        m_state.clip = current.intersected(area);
        break;
    case U_RGN_OR:
        m_state.clip = current.united(area);
        break;
    case U_RGN_XOR:
        // Keeps what lies in exactly one of the two areas: the clip without the area, joined with
        // the area without the clip.
        m_state.clip = current.subtracted(area).united(area.subtracted(current));
        break;
    case U_RGN_DIFF:
        m_state.clip = current.subtracted(area);
        break;
    case U_RGN_COPY:
        m_state.clip = area;
        break;
    // An unknown mode leaves both the stored clip and the painter's as they were.
    default:
        return;
    }
    applyClip();
}

void EmfPlayer::store(quint32 index, Object object) {
    // An index outside the table the header announced is dropped, so a bad record costs its object
    // but does not write out of bounds.
    if (index < m_objects.size()) {
        m_objects[index] = std::move(object);
    }
}

void EmfPlayer::select(quint32 index) {
    // The top bit marks a built-in object that needs no create record: 0x80000007 is number 7, the
    // black pen.
    if (index & U_STOCK_OBJECT) {
        switch (index & ~U_STOCK_OBJECT) {
        case 0:  // WHITE_BRUSH
        case 18: // DC_BRUSH
            m_state.brush = QBrush(Qt::white);
            break;
        case 1:
            m_state.brush = QBrush(QColor(192, 192, 192));
            break;
        case 2:
            m_state.brush = QBrush(QColor(128, 128, 128));
            break;
        case 3:
            m_state.brush = QBrush(QColor(64, 64, 64));
            break;
        case 4:
            m_state.brush = QBrush(Qt::black);
            break;
        case 5:
            m_state.brush = QBrush(Qt::NoBrush);
            break;
        case 6:
            m_state.pen = QPen(QColor(Qt::white), 0);
            break;
        case 7:  // BLACK_PEN
        case 19: // DC_PEN
            m_state.pen = QPen(QColor(Qt::black), 0);
            break;
        case 8:
            m_state.pen = QPen(Qt::NoPen);
            break;
        // The stock fonts all map to the default Font rather than to separate faces.
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            m_state.font = Font();
            break;
        // Stock numbers not listed, such as the default palette, change nothing.
        default:
            break;
        }
        return;
    }
    if (index >= m_objects.size()) {
        return;
    }
    // Selecting copies the object into the state, so deleting or replacing its slot later does not
    // alter what is selected. An empty slot leaves the selection alone.
    const Object& o = m_objects[index];
    switch (o.kind) {
    case Object::Pen:
        m_state.pen = o.pen;
        break;
    case Object::Brush:
        m_state.brush = o.brush;
        break;
    case Object::FontObject:
        m_state.font = o.font;
        break;
    case Object::None:
        break;
    }
}

void EmfPlayer::createPen(const uchar* record, bool extended) {
    Object o;
    o.kind = Object::Pen;
    if (!extended) {
        const auto& r = rec<U_EMRCREATEPEN>(record);
        // A simple pen counts as geometric so that its width follows the mapping. Only the x part
        // of the width field is used.
        o.pen = makePen(r.lopn.lopnStyle, r.lopn.lopnWidth.x, color(r.lopn.lopnColor), true);
        store(r.ihPen, o);
        return;
    }
    const auto& r = rec<U_EMREXTCREATEPEN>(record);
    const U_EXTLOGPEN& e = r.elp;
    if (e.elpBrushStyle == U_BS_NULL) {
        o.pen = QPen(Qt::NoPen);
    } else {
        o.pen = makePen(e.elpPenStyle, e.elpWidth, color(e.elpColor),
                        (e.elpPenStyle & U_PS_TYPE_MASK) == U_PS_GEOMETRIC);
        // A hatched pen strokes with the pattern instead of a flat colour. A pen without a line is
        // skipped, as there is nothing to fill.
        if (e.elpBrushStyle == U_BS_HATCHED && o.pen.style() != Qt::NoPen) {
            o.pen.setBrush(QBrush(color(e.elpColor), hatch(e.elpHatch)));
        }
    }
    store(r.ihPen, o);
}

// Solid, hatched and empty brushes come from one record layout, bitmap patterns from another. The
// size is needed only for the second, whose offsets point into the record.
void EmfPlayer::createBrush(const uchar* record, quint32 size, bool pattern) {
    Object o;
    o.kind = Object::Brush;
    if (!pattern) {
        const auto& r = rec<U_EMRCREATEBRUSHINDIRECT>(record);
        switch (r.lb.lbStyle) {
        case U_BS_NULL:
            o.brush = QBrush(Qt::NoBrush);
            break;
        case U_BS_HATCHED:
            o.brush = QBrush(color(r.lb.lbColor), hatch(r.lb.lbHatch));
            break;
        // Styles without a case are painted as solid brushes in the record's colour.
        default:
            o.brush = QBrush(color(r.lb.lbColor));
            break;
        }
        store(r.ihBrush, o);
        return;
    }
    // CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH share the layout.
    const auto& r = rec<U_EMRCREATEDIBPATTERNBRUSHPT>(record);
    fits(r.offBmi, r.cbBmi, 1, size);
    fits(r.offBits, r.cbBits, 1, size);
    // The bitmap becomes a repeating texture. It is charged to the shared bitmap budget once,
    // here, however often the brush is used; if decoding throws, the slot keeps its old object.
    o.brush = QBrush(embedded(record, r.offBmi, r.cbBmi, r.offBits, r.cbBits));
    store(r.ihBrush, o);
}

void EmfPlayer::createFont(const uchar* record) {
    const auto& r = rec<U_EMREXTCREATEFONTINDIRECTW>(record);
    const U_LOGFONT& lf = r.elfw.elfLogFont;
    Object o;
    o.kind = Object::FontObject;
    std::size_t len = 0;
    // A name that fills the whole array has no terminator, so the array's length also ends the
    // search.
    while (len < U_LF_FACESIZE && lf.lfFaceName[len] != 0) {
        ++len;
    }
    o.font.face = QString::fromUtf16(reinterpret_cast<const char16_t*>(lf.lfFaceName),
                                     static_cast<qsizetype>(len));
    // The sign is kept because it has a meaning in text(): positive is the height of the whole
    // cell, negative that of the letters. A height of zero gets 16 and a weight of zero 400, the
    // normal weight.
    o.font.height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    o.font.weight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
    o.font.italic = lf.lfItalic != 0;
    o.font.underline = lf.lfUnderline != 0;
    o.font.strikeOut = lf.lfStrikeOut != 0;
    // The angle is stored in tenths of a degree: 450 becomes 45.
    o.font.escapement = lf.lfEscapement / 10.0;
    store(r.ihFont, o);
}

// Serves both pattern brushes and drawn bitmaps, which is why they draw on one budget. The caller
// must have checked both offsets and lengths against the record.
QImage EmfPlayer::embedded(const uchar* record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                           quint32 cbBits) {
    // All embedded bitmaps together stay within a budget tied to the picture they are drawn
    // on (room for detail finer than its pixels, never more than one picture of the largest
    // size), checked before decoding: a few bytes of records cannot ask for gigabytes.
    qint64 width = 0, height = 0;
    const uchar* info = record + offBmi;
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
            // Widened to 64 bits first, because the lowest 32-bit value has no positive
            // counterpart in 32 bits.
            width = std::abs(qint64(w));
            height = std::abs(qint64(h));
        }
    }
    const qint64 picture = qint64(m_painter.device()->width()) * m_painter.device()->height();
    const qint64 budget =
        std::clamp(64 * picture, qint64(4096) * 4096, MaxPictureSide * MaxPictureSide);
    // The total only ever grows, so the same bitmap embedded in many records is charged each time.
    // The cap at budget + 1 keeps the sum from overflowing but still fails the test.
    m_bitmapPixels += std::min(width * height, budget + 1);
    if (m_bitmapPixels > budget) {
        throwError(
            QStringLiteral("Metafile \"%1\" is not valid: its bitmaps are too large").arg(m_path));
    }
    return decodeDib(m_path, info, cbBmi, record + offBits, cbBits);
}

// Common end of the closed shapes and the multi-part ones. While a path is open they are only
// added to it; otherwise they are drawn at once with the current pen and, if asked, the brush.
void EmfPlayer::shape(const QPainterPath& path, bool fill) {
    if (m_figure) {
        m_figure->addPath(path);
        return;
    }
    prepare(true, fill);
    m_painter.drawPath(path);
}

template <typename Point>
void EmfPlayer::polyRecord(const uchar*, quint32 type, quint32 count, const Point* pts) {
    // Without this, the first point would be read below although the record holds none.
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
    path.setFillRule(m_state.fillRule);
    quint32 i = 0;
    // Plain types start a new subpath at their first point. The "TO" types go on from the current
    // position, or from the end of an open figure that already has elements, and use all their
    // points as targets.
    if (!continues) {
        path.moveTo(point(pts[0]));
        i = 1;
    } else if (path.elementCount() == 0 || !m_figure) {
        path.moveTo(m_state.current);
    }
    if (bezier) {
        // Each curve takes three points, and an incomplete group at the end is ignored. A
        // POLYBEZIER of 8 points uses the first as its start, 6 for two curves, and leaves the
        // last.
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
    // Only the "TO" types move the current position; the others leave it where it was.
    if (continues) {
        m_state.current = path.currentPosition();
    }
    if (!m_figure) {
        // Only polygons are filled. Open lines and curves get no brush, as Qt would otherwise fill
        // the area between their ends.
        prepare(true, polygon);
        m_painter.drawPath(path);
    }
}

// Puts all parts into one path, so that the fill rule works across them and an inner polygon can
// cut a hole into an outer one.
template <typename Point>
void EmfPlayer::polyPolyRecord(quint32 type, quint32 polys, const quint32* counts, quint32 total,
                               const Point* pts) {
    QPainterPath path;
    path.setFillRule(m_state.fillRule);
    const bool polygon = type == U_EMR_POLYPOLYGON16 || type == U_EMR_POLYPOLYGON;
    quint64 at = 0;
    for (quint32 k = 0; k < polys; ++k) {
        const quint32 n = counts[k];
        // The counts need not add up to the total. With 10 points and counts 4, 4, 4 the third
        // part would end at 12, so the loop stops and the first two are still drawn. The 64-bit
        // sum cannot wrap.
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
    shape(path, polygon);
}

// Draws a string in image pixels, one character at a time, so that the record's own spacing can
// place each of them. Only the opaque and clipping rectangles are drawn under the full mapping.
void EmfPlayer::text(const uchar* record, quint32 size) {
    const auto& r = rec<U_EMREXTTEXTOUTW>(record);
    const U_EMRTEXT& t = r.emrtext;
    if (t.nChars == 0) {
        return;
    }
    fits(t.offString, t.nChars, 2, size);
    // The string and spacing array may sit at any offset: copy them rather than read in place.
    QString str(static_cast<qsizetype>(t.nChars), Qt::Uninitialized);
    std::memcpy(str.data(), record + t.offString, std::size_t(t.nChars) * 2);
    // Walks over the optional fields after the fixed part: first the rectangle, unless the options
    // say there is none, then the offset of the spacing array.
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
        // The spacing is optional: a zero offset or an array that runs past the record leaves dx
        // empty, and the font's own advances are used instead of giving up the text.
        if (offDx != 0 && quint64(offDx) + quint64(t.nChars) * 4 <= size) {
            dx.resize(t.nChars);
            std::memcpy(dx.data(), record + offDx, std::size_t(t.nChars) * 4);
        }
    }

    const QTransform full = fullTransform();
    // With TA_UPDATECP the text starts at the current position instead of the record's reference
    // point, and moves that position on afterwards.
    const bool moves = m_state.textAlign & U_TA_UPDATECP;
    const QPointF ref = moves ? m_state.current : point(t.ptlReference);
    if (box && (t.fOptions & U_ETO_OPAQUE)) {
        m_painter.setTransform(full);
        m_painter.fillRect(*box, m_state.bkColor);
    }

    // Text stays upright whatever the mapping's direction: place it in image pixels.
    const double scaleX = QLineF(full.map(QPointF(0, 0)), full.map(QPointF(1, 0))).length();
    const double scaleY = QLineF(full.map(QPointF(0, 0)), full.map(QPointF(0, 1))).length();
    const Font& f = m_state.font;
    QFont font(f.face);
    const double pixels = std::abs(f.height) * scaleY;
    // Letters taller than twice the picture's diagonal cannot show more than that.
    const double largest = std::min(4096.0, 2 * imageDiagonal());
    // Qt accepts only pixel sizes above zero, so tiny text is kept at 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(pixels, largest)))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    if (f.height > 0) { // cell height: leading included
        const QFontMetricsF m(font);
        if (m.height() > 0) {
            // A first font is measured and the size corrected so that the whole cell fits the
            // height. If 40 pixels are wanted and the font of size 40 measures 50, the size
            // becomes 40 * 40 / 50 = 32.
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(font.pixelSize() *
                                                         std::min(pixels, largest) / m.height()))));
        }
    }
    const QFontMetricsF metrics(font);

    std::vector<double> advances;
    double width = 0;
    for (qsizetype i = 0; i < str.size(); ++i) {
        // Spacing values are in logical units and need scaling; the font metrics are already in
        // image pixels. There is one advance for each UTF-16 unit.
        const double a = !dx.empty() ? dx[static_cast<std::size_t>(i)] * scaleX
                                     : metrics.horizontalAdvance(str.at(i));
        advances.push_back(a);
        width += a;
    }
    double x = 0;
    // TA_CENTER covers both horizontal bits, one of which alone is TA_RIGHT, so the masked value
    // must be compared as a whole.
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
    // TA_BASELINE contains the bit of TA_BOTTOM, so it has to be tested first and in full. With
    // neither, the reference point is the top of the text and the baseline lies one ascent below
    // it.
    if ((m_state.textAlign & U_TA_BASELINE) == U_TA_BASELINE) {
        baseline = 0;
    } else if (m_state.textAlign & U_TA_BOTTOM) {
        baseline = -metrics.descent();
    }

    // The clip rectangle, font and transform below are for this string alone; restoring keeps them
    // away from later records.
    m_painter.save();
    if (box && (t.fOptions & U_ETO_CLIPPED)) {
        m_painter.setTransform(full);
        m_painter.setClipRect(*box, Qt::IntersectClip);
    }
    QTransform at = QTransform::fromTranslate(full.map(ref).x(), full.map(ref).y());
    // Escapement turns counter-clockwise, while Qt's positive angles turn clockwise on an image
    // with y downwards, hence the minus.
    at.rotate(-f.escapement);
    m_painter.setTransform(at);
    m_painter.setFont(font);
    // Opaque background mode paints behind the text's own extent, unless the record has already
    // filled its rectangle.
    if (m_state.opaqueBackground && !(t.fOptions & U_ETO_OPAQUE)) {
        m_painter.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height()),
                           m_state.bkColor);
    }
    m_painter.setPen(m_state.textColor);
    double pos = x;
    for (qsizetype i = 0; i < str.size(); ++i) {
        qsizetype n = 1;
        // A character outside the basic plane takes two UTF-16 units. They must be drawn together
        // to give one glyph, and the advances of both are added.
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
        // The width is in image pixels, but the current position is logical, so the end point is
        // mapped back.
        const QTransform back = full.inverted();
        m_state.current = back.map(full.map(ref) + QPointF(width, 0));
    }
}

// Serves the three bitmap records. The destination is in logical units and may have negative
// extents; the source is in pixels of the embedded bitmap.
void EmfPlayer::bitmap(const uchar* record, quint32 size, quint32 offBmi, quint32 cbBmi,
                       quint32 offBits, quint32 cbBits, const QRectF& dest, QRectF src, quint32 rop,
                       bool dibOrigin) {
    prepare(false, true);
    // Without a bitmap, the brush or a fixed colour is combined with what is already there.
    // DSTINVERT ignores the colour it is given, so white is merely a filler.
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
    fits(offBmi, cbBmi, 1, size);
    fits(offBits, cbBits, 1, size);
    QImage image = embedded(record, offBmi, cbBmi, offBits, cbBits);
    // An empty source rectangle stands for the whole bitmap.
    if (src.isEmpty()) {
        src = QRectF(QPointF(0, 0), image.size());
    }
    // StretchDIBits counts source rows from the bottom of a bottom-up bitmap.
    qint32 dibHeight = 0;
    if (cbBmi >= 12) {
        std::memcpy(&dibHeight, record + offBmi + 8, 4);
    }
    // Turns a row counted from the bottom into one from the top: in an image 50 high, a source at
    // 0 with height 10 moves to 40. Bitmaps stored top-down have a negative height and are left
    // alone.
    if (dibOrigin && dibHeight > 0 && cbBmi >= 40) {
        src.moveTop(image.height() - src.top() - src.height());
    }
    QRectF target = dest;
    const bool flipX = target.width() < 0, flipY = target.height() < 0;
    if (flipX || flipY) {
        image = image.mirrored(flipX, flipY);
        // Mirroring the image moves the wanted part to the other side, so the source rectangle has
        // to be mirrored within the image as well.
        src = QRectF(flipX ? image.width() - src.right() : src.left(),
                     flipY ? image.height() - src.bottom() : src.top(), src.width(), src.height());
        target = target.normalized();
    }
    m_painter.setCompositionMode(rasterMode(rop));
    m_painter.drawImage(target, image, src);
}

// Carries out one record, where size is the number of readable bytes at record. Throws Damaged if
// the record is too short for what it claims to hold.
void EmfPlayer::play(const uchar* record, quint32 type, quint32 size) {
    fits(0, 1, fixedPart(type), size);
    State& s = m_state;
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO: {
        const auto& r = rec<U_EMRPOLYBEZIER>(record);
        fits(offsetof(U_EMRPOLYBEZIER, aptl), r.cptl, sizeof(U_POINTL), size);
        polyRecord(record, type, r.cptl, r.aptl);
        break;
    }
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
        const auto& r = rec<U_EMRPOLYBEZIER16>(record);
        fits(offsetof(U_EMRPOLYBEZIER16, apts), r.cpts, sizeof(U_POINT16), size);
        polyRecord(record, type, r.cpts, r.apts);
        break;
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON: {
        const auto& r = rec<U_EMRPOLYPOLYLINE>(record);
        constexpr quint64 countsAt = offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
        fits(countsAt, r.nPolys, 4, size);
        // The points begin after a counts array of variable length, so their offset must be
        // computed, in 64 bits to avoid wrapping, before their own count can be checked.
        fits(countsAt + quint64(r.nPolys) * 4, r.cptl, sizeof(U_POINTL), size);
        const auto* pts = reinterpret_cast<const U_POINTL*>(r.aPolyCounts + r.nPolys);
        polyPolyRecord(type, r.nPolys, r.aPolyCounts, r.cptl, pts);
        break;
    }
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
        const auto& r = rec<U_EMRPOLYPOLYLINE16>(record);
        constexpr quint64 countsAt = offsetof(U_EMRPOLYPOLYLINE16, aPolyCounts);
        fits(countsAt, r.nPolys, 4, size);
        fits(countsAt + quint64(r.nPolys) * 4, r.cpts, sizeof(U_POINT16), size);
        const auto* pts = reinterpret_cast<const U_POINT16*>(r.aPolyCounts + r.nPolys);
        polyPolyRecord(type, r.nPolys, r.aPolyCounts, r.cpts, pts);
        break;
    }
    case U_EMR_SETWINDOWEXTEX:
        s.windowExt = QSizeF(rec<U_EMRSETWINDOWEXTEX>(record).szlExtent.cx,
                             rec<U_EMRSETWINDOWEXTEX>(record).szlExtent.cy);
        break;
    case U_EMR_SETVIEWPORTEXTEX:
        s.viewportExt = QSizeF(rec<U_EMRSETWINDOWEXTEX>(record).szlExtent.cx,
                               rec<U_EMRSETWINDOWEXTEX>(record).szlExtent.cy);
        break;
    case U_EMR_SETWINDOWORGEX:
        s.windowOrg = point(rec<U_EMRSETWINDOWORGEX>(record).ptlOrigin);
        break;
    case U_EMR_SETVIEWPORTORGEX:
        s.viewportOrg = point(rec<U_EMRSETWINDOWORGEX>(record).ptlOrigin);
        break;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        const auto& r = rec<U_EMRSCALEVIEWPORTEXTEX>(record);
        // A zero denominator leaves the extent as it was.
        if (r.xDenom != 0 && r.yDenom != 0) {
            QSizeF& ext = type == U_EMR_SCALEVIEWPORTEXTEX ? s.viewportExt : s.windowExt;
            ext = QSizeF(ext.width() * r.xNum / r.xDenom, ext.height() * r.yNum / r.yDenom);
        }
        break;
    }
    case U_EMR_SETMAPMODE:
        s.mapMode = rec<U_EMRSETMAPMODE>(record).iMode;
        break;
    case U_EMR_SETBKMODE:
        s.opaqueBackground = rec<U_EMRSETMAPMODE>(record).iMode == U_OPAQUE;
        break;
    case U_EMR_SETPOLYFILLMODE:
        s.fillRule =
            rec<U_EMRSETMAPMODE>(record).iMode == U_WINDING ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case U_EMR_SETTEXTALIGN:
        s.textAlign = rec<U_EMRSETMAPMODE>(record).iMode;
        break;
    case U_EMR_SETTEXTCOLOR:
        s.textColor = color(rec<U_EMRSETTEXTCOLOR>(record).crColor);
        break;
    case U_EMR_SETBKCOLOR:
        s.bkColor = color(rec<U_EMRSETTEXTCOLOR>(record).crColor);
        break;
    case U_EMR_MOVETOEX:
        s.current = point(rec<U_EMRMOVETOEX>(record).ptl);
        // Inside a path the move starts a new subpath; the current position is kept in step for
        // lines that follow either way.
        if (m_figure) {
            m_figure->moveTo(s.current);
        }
        break;
    case U_EMR_LINETO: {
        const QPointF to = point(rec<U_EMRMOVETOEX>(record).ptl);
        if (m_figure) {
            if (m_figure->elementCount() == 0) {
                m_figure->moveTo(s.current);
            }
            m_figure->lineTo(to);
        } else {
            prepare(true, false);
            m_painter.drawLine(s.current, to);
        }
        s.current = to;
        break;
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
        QPainterPath path;
        const QRectF box = rect(rec<U_EMRELLIPSE>(record).rclBox);
        if (type == U_EMR_RECTANGLE) {
            path.addRect(box);
        } else {
            path.addEllipse(box);
        }
        shape(path, true);
        break;
    }
    case U_EMR_ROUNDRECT: {
        const auto& r = rec<U_EMRROUNDRECT>(record);
        QPainterPath path;
        // The record gives the full width and height of the corner ellipse, whereas Qt takes
        // radii, hence the halves.
        path.addRoundedRect(rect(r.rclBox), r.szlCorner.cx / 2.0, r.szlCorner.cy / 2.0);
        shape(path, true);
        break;
    }
    case U_EMR_SETWORLDTRANSFORM:
        s.world = transform(rec<U_EMRSETWORLDTRANSFORM>(record).xform);
        break;
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const auto& r = rec<U_EMRMODIFYWORLDTRANSFORM>(record);
        switch (r.iMode) {
        case U_MWT_IDENTITY:
            s.world = QTransform();
            break;
        case U_MWT_LEFTMULTIPLY:
            // Left multiplication applies the new transform before the existing one, right
            // multiplication after it.
            s.world = transform(r.xform) * s.world;
            break;
        case U_MWT_RIGHTMULTIPLY:
            s.world = s.world * transform(r.xform);
            break;
        case 4: // MWT_SET
            s.world = transform(r.xform);
            break;
        default:
            break;
        }
        break;
    }
    case U_EMR_SELECTOBJECT:
        select(rec<U_EMRSELECTOBJECT>(record).ihObject);
        break;
    case U_EMR_DELETEOBJECT: {
        const quint32 index = rec<U_EMRDELETEOBJECT>(record).ihObject;
        if (index < m_objects.size()) {
            m_objects[index] = Object();
        }
        break;
    }
    case U_EMR_CREATEPEN:
        createPen(record, false);
        break;
    case U_EMR_EXTCREATEPEN:
        createPen(record, true);
        break;
    case U_EMR_CREATEBRUSHINDIRECT:
        createBrush(record, size, false);
        break;
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
        createBrush(record, size, true);
        break;
    case U_EMR_EXTCREATEFONTINDIRECTW:
        createFont(record);
        break;
    case U_EMR_EXTTEXTOUTW:
        text(record, size);
        break;
    case U_EMR_BEGINPATH:
        // Starting a path discards one that was never used.
        m_figure = QPainterPath();
        break;
    case U_EMR_ENDPATH:
        // Nothing to do: the figure stays in m_figure for the fill, stroke or clip record that
        // uses it.
        break;
    case U_EMR_CLOSEFIGURE:
        if (m_figure) {
            m_figure->closeSubpath();
        }
        break;
    case U_EMR_ABORTPATH:
        m_figure.reset();
        break;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH:
        if (m_figure) {
            QPainterPath path = *m_figure;
            // The figure is used up, so later shapes are drawn directly again. Its points are
            // still logical and take the mapping in force now, not the one at the time they were
            // added.
            m_figure.reset();
            path.setFillRule(s.fillRule);
            prepare(type != U_EMR_FILLPATH, type != U_EMR_STROKEPATH);
            m_painter.drawPath(path);
        }
        break;
    case U_EMR_SELECTCLIPPATH:
        if (m_figure) {
            QPainterPath path = *m_figure;
            m_figure.reset();
            path.setFillRule(s.fillRule);
            // The clip is fixed in image pixels here, so later changes of the mapping do not move
            // it.
            combineClip(fullTransform().map(path), rec<U_EMRSETMAPMODE>(record).iMode);
        }
        break;
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_EXCLUDECLIPRECT: {
        QPainterPath area;
        area.addRect(rect(rec<U_EMREXCLUDECLIPRECT>(record).rclClip));
        combineClip(fullTransform().map(area),
                    type == U_EMR_INTERSECTCLIPRECT ? U_RGN_AND : U_RGN_DIFF);
        break;
    }
    case U_EMR_EXTSELECTCLIPRGN: {
        const auto& r = rec<U_EMREXTSELECTCLIPRGN>(record);
        if (r.cbRgnData == 0) {
            // Copying an empty region means no clip at all. Other modes without data are ignored.
            if (r.iMode == U_RGN_COPY) {
                s.clip.reset();
                applyClip();
            }
            break;
        }
        const quint64 rectsAt = offsetof(U_EMREXTSELECTCLIPRGN, RgnData) + sizeof(U_RGNDATAHEADER);
        // Makes sure the region header itself is inside the record before its count is read.
        fits(rectsAt, 0, 0, size);
        const U_RGNDATAHEADER& h = r.RgnData[0].rdh;
        fits(rectsAt, h.nCount, sizeof(U_RECTL), size);
        QPainterPath area;
        const auto* rects = reinterpret_cast<const U_RECTL*>(record + rectsAt);
        for (quint32 i = 0; i < h.nCount; ++i) {
            area.addRect(rect(rects[i])); // device units, right and bottom excluded
        }
        // With the winding rule, overlapping rectangles join; the default odd-even rule would cut
        // holes where two of them overlap.
        area.setFillRule(Qt::WindingFill);
        // Region data is in device units, so the world and page transforms must not be applied.
        combineClip(m_deviceToImage.map(area.simplified()), r.iMode);
        break;
    }
    case U_EMR_SAVEDC:
        if (m_saved.size() < MaxSavedStates) {
            m_saved.push_back(s);
        }
        break;
    case U_EMR_RESTOREDC: {
        const qint64 rel = rec<U_EMRRESTOREDC>(record).iRelative;
        // Negative numbers count back from the newest save, positive ones from the oldest. With
        // three saves, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is ignored.
        const qint64 index = rel < 0 ? qint64(m_saved.size()) + rel : rel - 1;
        if (index >= 0 && index < qint64(m_saved.size())) {
            m_state = m_saved[static_cast<std::size_t>(index)];
            // Drops the restored save and all newer ones, so they cannot be restored again.
            m_saved.resize(static_cast<std::size_t>(index));
            // The clip lives in the painter as well, so it must be set again; pens and mappings
            // are loaded by the next prepare().
            applyClip();
        }
        break;
    }
    case U_EMR_BITBLT: {
        const auto& r = rec<U_EMRBITBLT>(record);
        const QRectF dest(point(r.Dest), QSizeF(r.cDest.x, r.cDest.y));
        bitmap(record, size, r.offBmiSrc, r.cbBmiSrc, r.offBitsSrc, r.cbBitsSrc, dest,
               QRectF(point(r.Src), QSizeF(r.cDest.x, r.cDest.y)), r.dwRop, false);
        break;
    }
    case U_EMR_STRETCHBLT: {
        const auto& r = rec<U_EMRSTRETCHBLT>(record);
        const QRectF dest(point(r.Dest), QSizeF(r.cDest.x, r.cDest.y));
        bitmap(record, size, r.offBmiSrc, r.cbBmiSrc, r.offBitsSrc, r.cbBitsSrc, dest,
               QRectF(point(r.Src), QSizeF(r.cSrc.x, r.cSrc.y)), r.dwRop, false);
        break;
    }
    case U_EMR_STRETCHDIBITS: {
        const auto& r = rec<U_EMRSTRETCHDIBITS>(record);
        const QRectF dest(point(r.Dest), QSizeF(r.cDest.x, r.cDest.y));
        bitmap(record, size, r.offBmiSrc, r.cbBmiSrc, r.offBitsSrc, r.cbBitsSrc, dest,
               QRectF(point(r.Src), QSizeF(r.cSrc.x, r.cSrc.y)), r.dwRop, true);
        break;
    }
    default:
        break; // records without a visible effect here (palettes, comments, EMF+ ...)
    }
}

} // namespace velmora::loaders
