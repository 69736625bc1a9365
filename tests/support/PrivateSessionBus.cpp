/*
 * Runs a private dbus-daemon and points this process's session bus address at it until
 * destruction.
 */
#include "PrivateSessionBus.h"

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    // start() can fail before it touches the environment, and then there is nothing to put back.
    if (!m_replaced)
        return;
    // Null means the variable was not set at all, as opposed to set but empty.
    if (m_saved.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_saved);
}

QString PrivateSessionBus::start() {
    // Without --nofork the daemon could detach, and terminate() would miss it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
    if (!m_daemon.waitForReadyRead(10000))
        return QStringLiteral("dbus-daemon printed no address");
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!m_address.startsWith(QLatin1String("unix:")))
        return QStringLiteral("dbus-daemon printed no unix address: ") + m_address;
    m_saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_replaced = true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return {};
}
