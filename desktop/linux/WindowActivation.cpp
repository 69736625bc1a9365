#include "desktop/WindowActivation.h"

#include "desktop/linux/XdgActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

namespace velmora {

namespace {

void activateNow(QWindow* window, const QString& token) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = static_cast<wl_display*>(
        native->nativeResourceForIntegration(QByteArrayLiteral("display")));
    auto* surface = static_cast<wl_surface*>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
    if (display && surface &&
        !activateSurface(display, surface, token, QGuiApplication::desktopFileName()))
        qWarning("Velmora: the compositor offers no xdg-activation; the window stays where it is");
}

// A window shown again has a new surface, which the compositor activates only once it shows:
// Qt has drawn and committed it by the time its first expose event is handled.
class WhenExposed : public QObject {
public:
    WhenExposed(QWindow* window, QString token) : QObject(window), m_token(std::move(token)) {
        window->installEventFilter(this);
        // A window that does not show soon was not meant to.
        QTimer::singleShot(5000, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            QTimer::singleShot(0, window,
                               [window, token = m_token] { activateNow(window, token); });
            deleteLater();
        }
        return false;
    }

private:
    QString m_token;
};

} // namespace

void activateWithToken(QWindow* window, const QString& token) {
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // Not isExposed(): a window on a workspace out of sight is shown but not exposed in Qt's
    // eyes (the compositor calls for no frames), and gets no expose event to wait for.
    if (window->isVisible())
        activateNow(window, token);
    else
        new WhenExposed(window, token);
}

} // namespace velmora
