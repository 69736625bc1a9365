#include "desktop/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {
namespace {

QRect toDevice(const QRect& r, qreal dpr) {
    return QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr),
                 qRound(r.height() * dpr));
}

class QtScreen : public ScreenService {
public:
    QRect virtualDesktop() const override {
        QRect all;
        for (QScreen* s : QGuiApplication::screens())
            all |= toDevice(s->geometry(), s->devicePixelRatio());
        return all.isValid() ? all : QRect(0, 0, 1024, 768);
    }
    QRect workArea() const override {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s)
            return virtualDesktop();
        return toDevice(s->availableGeometry(), s->devicePixelRatio());
    }
    QList<QRect> monitors() const override {
        QList<QRect> all;
        for (QScreen* s : QGuiApplication::screens())
            all << toDevice(s->geometry(), s->devicePixelRatio());
        return all.isEmpty() ? QList<QRect>{virtualDesktop()} : all;
    }
};

QtScreen g_qt;
ScreenService* g_override = nullptr;

} // namespace

ScreenService& screen() {
    return g_override ? *g_override : g_qt;
}
void setScreenService(ScreenService* service) {
    g_override = service;
}

QList<QRect> monitorsOnCanvas() {
    const QRect desktop = screen().virtualDesktop();
    QList<QRect> all;
    for (const QRect& m : screen().monitors())
        all << m.translated(-desktop.topLeft());
    return all;
}

} // namespace velmora
