#include "desktop/Screen.h"

#include "base/Replaceable.h"
#include "desktop/CompositorWorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <utility>

namespace velmora {
namespace {

// Qt keeps each screen's top-left corner in device pixels and divides only what lies past it by
// the scale, so a rectangle on that screen goes back to device pixels about that corner.
// Qt rounded device/scale to the nearest whole logical pixel; going back, a half is taken down
// (2560 at 150 % is 1706.67, shown as 1707: 2560.5 gives 2560).
int back(int logical, qreal f) {
    return int(std::ceil(logical * f - 0.5));
}
QRect toDevice(const QRect& r, const QScreen& s) {
    const QPoint origin = s.geometry().topLeft();
    const qreal f = s.devicePixelRatio();
    const QPoint offset = r.topLeft() - origin;
    return QRect(origin + QPoint(back(offset.x(), f), back(offset.y(), f)),
                 QSize(back(r.width(), f), back(r.height(), f)));
}

class QtScreen : public ScreenService {
public:
    QRect virtualDesktop() const override {
        QRect all;
        for (QScreen* s : QGuiApplication::screens())
            all |= toDevice(s->geometry(), *s);
        return all.isValid() ? all : QRect(0, 0, 1024, 768);
    }
    QRect workArea() const override {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s)
            return virtualDesktop();
        const QRect device = toDevice(s->geometry(), *s);
        if (const auto told = compositorWorkArea(s->name()); told && !told->output.isEmpty()) {
            // The compositor counts in its own units: scale its rectangle onto the screen's.
            const double fx = double(device.width()) / told->output.width();
            const double fy = double(device.height()) / told->output.height();
            const QPoint at = told->usable.topLeft() - told->output.topLeft();
            return QRect(device.x() + qRound(at.x() * fx), device.y() + qRound(at.y() * fy),
                         qRound(told->usable.width() * fx), qRound(told->usable.height() * fy));
        }
        return toDevice(s->availableGeometry(), *s);
    }
    QList<QRect> monitors() const override {
        QList<QRect> all;
        for (QScreen* s : QGuiApplication::screens())
            all << toDevice(s->geometry(), *s);
        return all.isEmpty() ? QList<QRect>{virtualDesktop()} : all;
    }
};

QtScreen g_qt;
Replaceable<ScreenService> g_override;

} // namespace

ScreenService& screen() {
    return g_override.orDefault(g_qt);
}
ScreenService* setScreenService(ScreenService* service) {
    return g_override.replace(service);
}

QList<QRect> monitorsOnCanvas() {
    const QRect desktop = screen().virtualDesktop();
    QList<QRect> all;
    for (const QRect& m : screen().monitors())
        all << m.translated(-desktop.topLeft());
    return all;
}

} // namespace velmora
