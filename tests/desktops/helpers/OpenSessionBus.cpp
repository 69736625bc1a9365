/*
 * Writes a configuration for dbus-daemon, starts the daemon with it and waits for its socket to
 * appear. The address is stored only then, so address() is empty until start() has succeeded.
 */
#include "OpenSessionBus.h"

#include "DesktopChecks.h"

#include <QFile>
#include <QThread>

OpenSessionBus::~OpenSessionBus() {
    stopChild(m_daemon);
}

QString OpenSessionBus::start(const QString& socketPath) {
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    // The policy lets any user connect, send and own names, since the programs joining may run as
    // another user than the daemon. The path is escaped because it lands in XML: "&" becomes
    // "&amp;".
    const QString text =
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(socketPath.toHtmlEscaped());
    if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(text.toUtf8()) < 0)
        return QStringLiteral("cannot write the bus configuration");
    config.close();
    startChild(m_daemon, m_dir.path(), QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
    // The socket file is the sign that the daemon listens; 100 rounds of 50 ms give it about 5 s.
    for (int i = 0; i < 100 && !QFile::exists(socketPath); ++i)
        QThread::msleep(50);
    if (!QFile::exists(socketPath))
        return QStringLiteral("dbus-daemon did not start; see %1/dbus-daemon.log")
            .arg(m_dir.path());
    m_address = QStringLiteral("unix:path=") + socketPath;
    return {};
}
