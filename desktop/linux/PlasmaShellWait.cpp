/*
 * Calls a callback once the Plasma shell answers over D-Bus with at least one desktop. start hangs
 * a self-deleting object under the caller's context, arms the timeout and a service watch, and
 * probes at once when the shell is already there. Each probe sends a counting script without
 * blocking; a failed or zero answer leads to a timed retry, or back to the watch when the shell
 * has left the bus.
 */
#include "desktop/linux/PlasmaShellWait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace velmora {

namespace {
const QString kShell = QStringLiteral("org.kde.plasmashell");
// The shell owns its name before its desktops exist; until then a read finds none.
constexpr int kRetryMs = 250;
} // namespace

PlasmaShellWait::PlasmaShellWait(QDBusConnection bus, QObject* context, std::function<void()> then)
    : QObject(context), m_bus(std::move(bus)), m_then(std::move(then)) {}

void PlasmaShellWait::start(QDBusConnection bus, QObject* context, std::function<void()> then,
                            int timeoutMs) {
    auto* wait = new PlasmaShellWait(std::move(bus), context, std::move(then));
    // Bound to wait, so the timer dies with it when the callback or the context ends the wait
    // sooner.
    QTimer::singleShot(timeoutMs, wait, &QObject::deleteLater);
    auto* watcher = new QDBusServiceWatcher(kShell, wait->m_bus,
                                            QDBusServiceWatcher::WatchForRegistration, wait);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, wait, &PlasmaShellWait::probe);
    // It may have come between the caller's look and the watch.
    if (wait->m_bus.interface()->isServiceRegistered(kShell))
        wait->probe();
}

QString PlasmaShellWait::countScript() {
    return QStringLiteral("print(String(desktops().length));\n");
}

void PlasmaShellWait::probe() {
    // The service watch and the retry timer can both lead here, so the flag keeps one question in
    // flight; an empty m_then marks a wait that is served but not yet deleted.
    if (m_probing || !m_then)
        return;
    m_probing = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kShell, QStringLiteral("/PlasmaShell"),
                                                       QStringLiteral("org.kde.PlasmaShell"),
                                                       QStringLiteral("evaluateScript"));
    call << countScript();
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                m_probing = false;
                const QDBusPendingReply<QString> reply = *done;
                // An answer of "2\n" trims to 2 and ends the wait; "0", an error reply or text
                // that is no number counts as no desktops yet.
                if (reply.isValid() && reply.value().trimmed().toInt() > 0) {
                    // Moved to a local first: a probe that runs before the deferred delete finds
                    // nothing left to call.
                    const std::function<void()> then = std::exchange(m_then, {});
                    deleteLater();
                    then();
                    return;
                }
                // Not laid out yet: asked again while the wait lasts; gone again: the watch
                // brings it back.
                if (m_bus.interface()->isServiceRegistered(kShell))
                    QTimer::singleShot(kRetryMs, this, &PlasmaShellWait::probe);
            });
}

} // namespace velmora
