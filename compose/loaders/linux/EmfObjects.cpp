// The records that create, select and delete pens, brushes and fonts.

#include "compose/loaders/linux/EmfRecords.h"

namespace velmora::loaders {

using namespace emf;

namespace {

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
    // An unknown hatch fills solid, so the shape still shows.
    default:
        return Qt::SolidPattern;
    }
}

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
    default:
        break;
    }
    // A width of one logical unit or less is a one-pixel line whatever the mapping.
    if (!geometric || width <= 1) {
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
    // Round is the value with no cap bits set, so a plain pen style gets round ends; the joins
    // below work the same way.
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

} // namespace

// The fixed parts cover just what the handlers read. For EXTCREATEPEN that stops before the style
// entries, for the font it ends with the LOGFONT, and SELECTOBJECT and DELETEOBJECT need a header
// and one 32-bit number, the size of U_EMRSETMAPMODE.
std::span<const EmfPlayer::Handler> EmfPlayer::objectHandlers() {
    static const Handler handlers[] = {
        {U_EMR_SELECTOBJECT, sizeof(U_EMRSETMAPMODE), &EmfPlayer::selectObject},
        {U_EMR_DELETEOBJECT, sizeof(U_EMRSETMAPMODE), &EmfPlayer::deleteObject},
        {U_EMR_CREATEPEN, sizeof(U_EMRCREATEPEN), &EmfPlayer::createPen},
        {U_EMR_EXTCREATEPEN,
         offsetof(U_EMREXTCREATEPEN, elp) + offsetof(U_EXTLOGPEN, elpStyleEntry),
         &EmfPlayer::createExtPen},
        {U_EMR_CREATEBRUSHINDIRECT, sizeof(U_EMRCREATEBRUSHINDIRECT), &EmfPlayer::createBrush},
        // CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH share the layout.
        {U_EMR_CREATEDIBPATTERNBRUSHPT, sizeof(U_EMRCREATEDIBPATTERNBRUSHPT),
         &EmfPlayer::createPatternBrush},
        {U_EMR_CREATEMONOBRUSH, sizeof(U_EMRCREATEDIBPATTERNBRUSHPT),
         &EmfPlayer::createPatternBrush},
        {U_EMR_EXTCREATEFONTINDIRECTW,
         offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw) + sizeof(U_LOGFONT), &EmfPlayer::createFont},
    };
    return handlers;
}

void EmfPlayer::selectObject(const Record& r) {
    select(r.as<U_EMRSELECTOBJECT>().ihObject);
}

void EmfPlayer::deleteObject(const Record& r) {
    const quint32 index = r.as<U_EMRDELETEOBJECT>().ihObject;
    // Deleting an object that is still selected does not change the drawing, because select()
    // copies it into m_state. An unknown handle is ignored.
    m_objects.erase(index);
}

void EmfPlayer::store(quint32 index, Object object) {
    // The header may claim 65535 handles; room is made only for those used.
    if (index < m_handleCount) {
        m_objects[index] = std::move(object);
    }
}

void EmfPlayer::select(quint32 index) {
    // The flag bit marks a built-in object that needs no create record; the remaining bits are its
    // number. 0x80000005 becomes 5, the empty brush.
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
        // The stock fonts are not told apart: they all reset to the default Font.
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            m_state.font = Font();
            break;
        default:
            break;
        }
        return;
    }
    const auto found = m_objects.find(index);
    // A handle that was never created, or was deleted, keeps the present selection.
    if (found == m_objects.end()) {
        return;
    }
    const Object& o = found->second;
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

void EmfPlayer::createPen(const Record& r) {
    const auto& p = r.as<U_EMRCREATEPEN>();
    Object o;
    o.kind = Object::Pen;
    // lopnWidth is a point of which x alone holds the width. Passing true leaves the choice of a
    // one-pixel line to the width.
    o.pen = makePen(p.lopn.lopnStyle, p.lopn.lopnWidth.x, color(p.lopn.lopnColor), true);
    store(p.ihPen, o);
}

void EmfPlayer::createExtPen(const Record& r) {
    const auto& p = r.as<U_EMREXTCREATEPEN>();
    const U_EXTLOGPEN& e = p.elp;
    Object o;
    o.kind = Object::Pen;
    // A pen with a null brush paints nothing, whatever its style and width say.
    if (e.elpBrushStyle == U_BS_NULL) {
        o.pen = QPen(Qt::NoPen);
    } else {
        // A pen whose type bits are not geometric becomes one pixel wide, even if elpWidth is
        // larger.
        o.pen = makePen(e.elpPenStyle, e.elpWidth, color(e.elpColor),
                        (e.elpPenStyle & U_PS_TYPE_MASK) == U_PS_GEOMETRIC);
        if (e.elpBrushStyle == U_BS_HATCHED && o.pen.style() != Qt::NoPen) {
            o.pen.setBrush(QBrush(color(e.elpColor), hatch(e.elpHatch)));
        }
    }
    store(p.ihPen, o);
}

void EmfPlayer::createBrush(const Record& r) {
    const auto& b = r.as<U_EMRCREATEBRUSHINDIRECT>();
    Object o;
    o.kind = Object::Brush;
    switch (b.lb.lbStyle) {
    case U_BS_NULL:
        o.brush = QBrush(Qt::NoBrush);
        break;
    case U_BS_HATCHED:
        o.brush = QBrush(color(b.lb.lbColor), hatch(b.lb.lbHatch));
        break;
    // Styles other than null and hatched are painted in the plain colour.
    default:
        o.brush = QBrush(color(b.lb.lbColor));
        break;
    }
    store(b.ihBrush, o);
}

void EmfPlayer::createPatternBrush(const Record& r) {
    const auto& b = r.as<U_EMRCREATEDIBPATTERNBRUSHPT>();
    // Both offsets and lengths come from the file, so the bitmap's header and its pixels are each
    // checked against the record before embedded() reads them.
    fits(b.offBmi, b.cbBmi, 1, r.size);
    fits(b.offBits, b.cbBits, 1, r.size);
    Object o;
    o.kind = Object::Brush;
    o.brush = QBrush(embedded(r.data, b.offBmi, b.cbBmi, b.offBits, b.cbBits).image);
    store(b.ihBrush, o);
}

void EmfPlayer::createFont(const Record& r) {
    const auto& f = r.as<U_EMREXTCREATEFONTINDIRECTW>();
    const U_LOGFONT& lf = f.elfw.elfLogFont;
    Object o;
    o.kind = Object::FontObject;
    std::size_t len = 0;
    // The face name fills a fixed array and may have no terminating zero, so the array's size ends
    // the search as well.
    while (len < U_LF_FACESIZE && lf.lfFaceName[len] != 0) {
        ++len;
    }
    o.font.face = QString::fromUtf16(reinterpret_cast<const char16_t*>(lf.lfFaceName),
                                     static_cast<qsizetype>(len));
    // Zero asks for a default, 16 units here and 400 for the weight. A negative height is kept, as
    // its sign carries meaning.
    o.font.height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    o.font.weight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
    o.font.italic = lf.lfItalic != 0;
    o.font.underline = lf.lfUnderline != 0;
    o.font.strikeOut = lf.lfStrikeOut != 0;
    // The record counts tenths of a degree: 900 becomes 90.
    o.font.escapement = lf.lfEscapement / 10.0;
    store(f.ihFont, o);
}

} // namespace velmora::loaders
