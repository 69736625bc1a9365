// The records that change the device context's mapping, modes and colours, and save and
// restore it.

#include "compose/loaders/linux/EmfRecords.h"

namespace velmora::loaders {

using namespace emf;

namespace {

// Turns mapping, mode, colour and save records into changes to m_state, which drawing code such as
// text() reads; none of these handlers paints. Several record types share one handler, which picks
// its target from r.type. The two transform functions build their matrix from m_state when called,
// so a new origin, extent or world transform takes effect at the next drawing that asks for it.
// Saved copies of the state sit on m_saved, and a restore refreshes the clip after the state is
// replaced.
constexpr std::size_t MaxSavedStates = 4096;

} // namespace

std::span<const EmfPlayer::Handler> EmfPlayer::stateHandlers() {
    // Types that share a handler share its record layout, hence the equal sizes. A type added for
    // an existing handler needs its own branch there, or it lands in another type's target.
    static const Handler handlers[] = {
        {U_EMR_SETWINDOWEXTEX, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::setExtent},
        {U_EMR_SETVIEWPORTEXTEX, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::setExtent},
        {U_EMR_SETWINDOWORGEX, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::setOrigin},
        {U_EMR_SETVIEWPORTORGEX, sizeof(U_EMRSETWINDOWEXTEX), &EmfPlayer::setOrigin},
        {U_EMR_SCALEVIEWPORTEXTEX, sizeof(U_EMRSCALEVIEWPORTEXTEX), &EmfPlayer::scaleExtent},
        {U_EMR_SCALEWINDOWEXTEX, sizeof(U_EMRSCALEVIEWPORTEXTEX), &EmfPlayer::scaleExtent},
        {U_EMR_SETMAPMODE, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setMode},
        {U_EMR_SETBKMODE, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setMode},
        {U_EMR_SETPOLYFILLMODE, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setMode},
        {U_EMR_SETTEXTALIGN, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setMode},
        {U_EMR_SETTEXTCOLOR, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setColor},
        {U_EMR_SETBKCOLOR, sizeof(U_EMRSETMAPMODE), &EmfPlayer::setColor},
        {U_EMR_SETWORLDTRANSFORM, sizeof(U_EMRSETWORLDTRANSFORM), &EmfPlayer::setWorldTransform},
        {U_EMR_MODIFYWORLDTRANSFORM, sizeof(U_EMRMODIFYWORLDTRANSFORM),
         &EmfPlayer::modifyWorldTransform},
        {U_EMR_SAVEDC, sizeof(U_EMR), &EmfPlayer::saveState},
        {U_EMR_RESTOREDC, sizeof(U_EMRSETMAPMODE), &EmfPlayer::restoreState},
    };
    return handlers;
}

void EmfPlayer::setExtent(const Record& r) {
    const U_SIZEL& extent = r.as<U_EMRSETWINDOWEXTEX>().szlExtent;
    // Zero and negative extents are stored as they come: pageTransform() tests for a zero window
    // extent, and a negative one flips its axis.
    QSizeF& ext = r.type == U_EMR_SETVIEWPORTEXTEX ? m_state.viewportExt : m_state.windowExt;
    ext = QSizeF(extent.cx, extent.cy);
}

void EmfPlayer::setOrigin(const Record& r) {
    QPointF& org = r.type == U_EMR_SETVIEWPORTORGEX ? m_state.viewportOrg : m_state.windowOrg;
    org = point(r.as<U_EMRSETWINDOWORGEX>().ptlOrigin);
}

void EmfPlayer::scaleExtent(const Record& r) {
    const auto& s = r.as<U_EMRSCALEVIEWPORTEXTEX>();
    // A zero denominator on either axis drops the whole record, so one axis is never scaled
    // without the other.
    if (s.xDenom != 0 && s.yDenom != 0) {
        QSizeF& ext = r.type == U_EMR_SCALEVIEWPORTEXTEX ? m_state.viewportExt : m_state.windowExt;
        // The extents are floating point, so 100 scaled by 1/3 becomes 33.3 and repeated scalings
        // do not lose fractions.
        ext = QSizeF(ext.width() * s.xNum / s.xDenom, ext.height() * s.yNum / s.yDenom);
    }
}

void EmfPlayer::setMode(const Record& r) {
    const quint32 mode = r.as<U_EMRSETMAPMODE>().iMode;
    switch (r.type) {
    case U_EMR_SETMAPMODE:
        m_state.mapMode = mode;
        break;
    case U_EMR_SETBKMODE:
        m_state.opaqueBackground = mode == U_OPAQUE;
        break;
    case U_EMR_SETPOLYFILLMODE:
        m_state.fillRule = mode == U_WINDING ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    // The last of the four types routed here. The alignment flags stay packed in one number, and
    // text() tests their bits.
    default: // U_EMR_SETTEXTALIGN
        m_state.textAlign = mode;
        break;
    }
}

void EmfPlayer::setColor(const Record& r) {
    QColor& c = r.type == U_EMR_SETBKCOLOR ? m_state.bkColor : m_state.textColor;
    c = color(r.as<U_EMRSETTEXTCOLOR>().crColor);
}

void EmfPlayer::setWorldTransform(const Record& r) {
    m_state.world = transform(r.as<U_EMRSETWORLDTRANSFORM>().xform);
}

void EmfPlayer::modifyWorldTransform(const Record& r) {
    const auto& m = r.as<U_EMRMODIFYWORLDTRANSFORM>();
    QTransform& world = m_state.world;
    // In Qt's a * b, a is applied first. With a world that moves by 10 and a record that scales by
    // 2, x = 3 becomes 16 after a left multiply (6, then 16) and 26 after a right one (13, then
    // 26). An unknown mode leaves the world as it was.
    switch (m.iMode) {
    case U_MWT_IDENTITY:
        world = QTransform();
        break;
    case U_MWT_LEFTMULTIPLY:
        world = transform(m.xform) * world;
        break;
    case U_MWT_RIGHTMULTIPLY:
        world = world * transform(m.xform);
        break;
    case 4: // MWT_SET
        world = transform(m.xform);
        break;
    default:
        break;
    }
}

void EmfPlayer::saveState(const Record&) {
    // Saves past the limit are ignored, which bounds the memory a file can claim by repeating this
    // record.
    if (m_saved.size() < MaxSavedStates) {
        m_saved.push_back(m_state);
    }
}

void EmfPlayer::restoreState(const Record& r) {
    const qint64 rel = r.as<U_EMRRESTOREDC>().iRelative;
    // Negative values count back from the newest save, positive ones from the oldest, starting at
    // 1. With three saved states, -1 gives index 2 and 2 gives index 1; 0 gives -1 and is ignored.
    const qint64 index = rel < 0 ? qint64(m_saved.size()) + rel : rel - 1;
    if (index >= 0 && index < qint64(m_saved.size())) {
        m_state = m_saved[static_cast<std::size_t>(index)];
        // The restored state and those saved after it are dropped, so it has to be copied out
        // first.
        m_saved.resize(static_cast<std::size_t>(index));
        applyClip();
    }
}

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
        // With no usable window extent the scale stays 1, which avoids dividing by zero.
        if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
        }
        // Both axes take the smaller scale but keep their own direction: 2 and -0.5 become 0.5 and
        // -0.5.
        if (s.mapMode == U_MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // These modes ignore the extents. At 4 dots per millimetre, 100 units of 0.1 mm span 40 dots.
    if (unitMm > 0) { // metric modes: y grows upwards
        sx = unitMm * m_dotsPerMm.x();
        sy = -unitMm * m_dotsPerMm.y();
    }
    // The offset makes the window origin land on the viewport origin: with scale 0.5, window
    // origin 100 and viewport origin 20 it is -30, and 100 maps to 50 - 30 = 20.
    return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                      s.viewportOrg.y() - s.windowOrg.y() * sy);
}

QTransform EmfPlayer::fullTransform() const {
    // Applied left to right: world, then page, then image. Swapping the factors would scale or
    // turn the offsets of the others.
    return m_state.world * pageTransform() * m_deviceToImage;
}

} // namespace velmora::loaders
