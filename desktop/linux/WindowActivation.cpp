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
// Qt has drawn and committed it by the time its first expose event is handled. A window that
// stays on a workspace out of sight is not exposed either (its frames are not called for), and
// gets no expose event: it is activated after a short wait all the same.
class WhenExposed : public QObject {
public:
    WhenExposed(QWindow* window, QString token)
        : QObject(window), m_window(window), m_token(std::move(token)) {
        window->installEventFilter(this);
        QTimer::singleShot(500, this, [this] { activate(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window->isExposed())
            QTimer::singleShot(0, this, [this] { activate(); });
        return false;
    }

private:
    void activate() {
        if (m_done)
            return;
        m_done = true;
        m_window->removeEventFilter(this);
        activateNow(m_window, m_token);
        deleteLater();
    }

    QWindow* m_window;
    QString m_token;
    bool m_done = false;
};

} // namespace

void activateWithToken(QWindow* window, const QString& token) {
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    if (window->isExposed())
        activateNow(window, token);
    else
        new WhenExposed(window, token);
}

} // namespace velmora
