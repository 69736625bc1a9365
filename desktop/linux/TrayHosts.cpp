#include "desktop/TrayHosts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kStartTimeoutMs = 500;

// Qt shows its icon over D-Bus only once the watcher reports a host, so that is asked too.
QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool saysHost(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

struct TrayHosts::Private {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool watcherUp = false;
    bool statusNotifier = false;
    bool iconMade = false;
    bool iconOverDBus = false;
    xcb_connection_t* x = nullptr;
    xcb_atom_t selection = XCB_NONE;
    xcb_window_t manager = XCB_NONE;
    // The question in flight; its answer is dropped when the watcher changes meanwhile.
    std::unique_ptr<QDBusPendingCallWatcher> asking;
    bool newWatcher = false;

    xcb_window_t trayManager() const {
        if (selection == XCB_NONE)
            return XCB_NONE;
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
        const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }
};

TrayHosts::TrayHosts(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    // Only on X11 itself: the offscreen platform answers for X11 too, without a display.
    auto* x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (x11 && x11->connection() && x11->display()) {
        d->x = x11->connection();
        // The tray manager of the screen Qt docks its icon on.
        const QByteArray name =
            "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(x11->display()));
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            d->x, xcb_intern_atom(d->x, 0, uint16_t(name.size()), name.constData()), nullptr);
        d->selection = atom ? atom->atom : XCB_NONE;
        std::free(atom);
        d->manager = d->trayManager();
    }
    if (!d->bus.isConnected())
        return;
    d->watcherUp = d->bus.interface()->isServiceRegistered(kWatcher);
    // Once, before the first icon: the answer decides how Qt makes it.
    if (d->watcherUp)
        d->statusNotifier = saysHost(d->bus.call(hostQuestion(), QDBus::Block, kStartTimeoutMs));
    auto* watcher =
        new QDBusServiceWatcher(kWatcher, d->bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // A new watcher knows no items: also one that had a host before.
                // Until it answers, one that takes over from another counts as that one,
                // so that a hidden window does not come up in between.
                d->watcherUp = !owner.isEmpty();
                d->statusNotifier = d->statusNotifier && d->watcherUp;
                d->newWatcher = d->watcherUp;
                checkStatusNotifier();
            });
    // A watcher that comes up before its panel gets the host a moment later; a panel that
    // ends under a watcher of another program's leaves it without one.
    d->bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                   this, SLOT(checkStatusNotifier()));
    d->bus.connect(kWatcher, kWatcherPath, kWatcher,
                   QStringLiteral("StatusNotifierHostUnregistered"), this,
                   SLOT(checkStatusNotifier()));
}

TrayHosts::~TrayHosts() = default;

bool TrayHosts::present() const {
    // Qt's own answer, without the new bus connection it opens for each question.
    if (d->iconMade && !d->iconOverDBus)
        return d->manager != XCB_NONE;
    return d->statusNotifier || d->manager != XCB_NONE;
}

void TrayHosts::iconMade() {
    if (d->iconMade)
        return;
    d->iconMade = true;
    d->iconOverDBus = d->statusNotifier;
}

void TrayHosts::poll() {
    if (d->x) {
        const xcb_window_t owner = d->trayManager();
        if (owner != d->manager) {
            d->manager = owner;
            if (owner != XCB_NONE)
                emit hostStarted();
        }
    }
    // A watcher without a host is asked until it has one, in case its signal is missed; a
    // slow one first answers the question it has.
    if (d->watcherUp && !d->statusNotifier && !d->asking)
        checkStatusNotifier();
}

void TrayHosts::checkStatusNotifier() {
    // Asked without waiting: a watcher whose program is still loading answers late, and the
    // window must not stand still meanwhile.
    // A signal's news comes after any answer in flight: that one is asked anew.
    d->asking.reset();
    if (!d->watcherUp) {
        d->statusNotifier = false;
        return;
    }
    d->asking = std::make_unique<QDBusPendingCallWatcher>(d->bus.asyncCall(hostQuestion()));
    connect(d->asking.get(), &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const bool news = !d->statusNotifier || d->newWatcher;
                d->statusNotifier = saysHost(call->reply());
                d->newWatcher = false;
                d->asking.release()->deleteLater();
                if (d->statusNotifier && news)
                    emit hostStarted();
            });
}

} // namespace velmora
