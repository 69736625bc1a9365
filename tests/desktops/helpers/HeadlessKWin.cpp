/*
 * Brings up a private D-Bus daemon and a KWin on its virtual backend, both living in one temporary
 * folder, and talks to that KWin over the bus. start() goes in a fixed order: copy the binary,
 * write the optional desktop entry, start the bus, start KWin with the bus's address, wait for
 * both, then point this process's environment at them. The other methods reach KWin through one
 * named bus connection, so they need a start() that succeeded. Scripts answer through KWin's log
 * file, which runScript() polls for lines tagged with the script's name.
 */
#include "HeadlessKWin.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <sys/prctl.h>

#include <csignal>

namespace {
const QString kConnection = QStringLiteral("velmora-test-kwin");
const QString kSocket = QStringLiteral("wayland-velmora");
constexpr char kMarker[] = "velmora-script-output ";

// The modifier runs in the child between fork and exec, so the kernel kills the child with its
// parent even when the test crashes and stop() is not reached.
void dieWithTest(QProcess& p) {
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
} // namespace

QString HeadlessKWin::start(QSize screen, const QString& trustedProgram) {
    if (!m_runtime.isValid())
        return QStringLiteral("no temporary folder");
    const QString rt = m_runtime.path();
    // Debian gives kwin_wayland a file capability that a container may not grant, and then the
    // kernel refuses to run it: a copy has none. KWin loads its own platform plugin only under
    // that file name.
    QDir(rt).mkdir("bin");
    const QString kwin = rt + "/bin/kwin_wayland";
    // QFile::copy does not overwrite, so a second start() on the same object fails here: the
    // runtime folder still holds the first copy.
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin))
        return QStringLiteral("cannot copy kwin_wayland");

    if (!trustedProgram.isEmpty()) {
        // With HOME set to the runtime folder and no XDG_DATA_HOME, this is the user's
        // applications folder for KWin. The entry has to be there before KWin starts; leaving this
        // block closes the file and flushes it.
        const QString folder = rt + "/.local/share/applications";
        QDir().mkpath(folder);
        QFile entry(folder + "/velmora-test-shell.desktop");
        if (!entry.open(QIODevice::WriteOnly) ||
            entry.write("[Desktop Entry]\nType=Application\nName=Test shell\nNoDisplay=true\n"
                        "Exec=" +
                        QFile::encodeName(trustedProgram) +
                        "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n") < 0)
            return QStringLiteral("cannot write the shell's desktop entry");
    }

    // Starts empty rather than as a copy of the test's own environment, so a display or bus of the
    // surrounding session does not leak into the two children.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", rt);
    env.insert("XDG_RUNTIME_DIR", rt);
    env.insert("LC_ALL", "C.UTF-8");
    m_bus.setProcessEnvironment(env);
    dieWithTest(m_bus);
    // The daemon picks its own address and prints it as one line on descriptor 1, its standard
    // output; the read below takes that line without its line end.
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!m_bus.waitForReadyRead(10000))
        return QStringLiteral("dbus-daemon did not start");
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());

    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    m_kwin.setProcessEnvironment(env);
    // Standard error joins standard output in kwin.log, the file runScript() searches for what
    // scripts print.
    m_kwin.setProcessChannelMode(QProcess::MergedChannels);
    m_kwin.setStandardOutputFile(rt + "/kwin.log");
    dieWithTest(m_kwin);
    m_kwin.start(kwin, {"--virtual", "--width", QString::number(screen.width()), "--height",
                        QString::number(screen.height()), "--socket", kSocket, "--no-lockscreen"});
    if (!m_kwin.waitForStarted())
        return QStringLiteral("kwin_wayland did not start");

    // Registers the connection under a name; bus() and call() find it again by that name, and
    // stop() drops it.
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, kConnection);
    QElapsedTimer clock;
    clock.start();
    // A started process is not yet a usable compositor: clients need the Wayland socket, and
    // call() needs the service name. The order matters, since the bus interface is asked only once
    // the connection stands.
    while (!(QFile::exists(rt + '/' + kSocket) && bus.isConnected() &&
             bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value())) {
        if (clock.elapsed() > 20000 || m_kwin.state() == QProcess::NotRunning)
            return QStringLiteral("KWin did not come up; see %1/kwin.log").arg(rt);
        QThread::msleep(100);
    }
    // Exported last, so a start() that fails leaves this process's variables as they were. The
    // display is an absolute path, which Wayland clients use without looking at XDG_RUNTIME_DIR.
    qputenv("XDG_RUNTIME_DIR", rt.toUtf8());
    qputenv("WAYLAND_DISPLAY", QString(rt + '/' + kSocket).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    return {};
}

void HeadlessKWin::stop() {
    // KWin goes first, while the bus it is connected to still runs. Each gets 5 s to end by itself
    // before it is killed.
    for (QProcess* p : {&m_kwin, &m_bus}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
    QDBusConnection::disconnectFromBus(kConnection);
}

QDBusConnection HeadlessKWin::bus() {
    return QDBusConnection(kConnection);
}

bool HeadlessKWin::call(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args, QVariant* result) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
    message.setArguments(args);
    // Blocks for up to 10 s. An error reply and a timeout both count as failure; a reply without
    // arguments succeeds and leaves an invalid QVariant in result.
    const QDBusMessage reply = QDBusConnection(kConnection).call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    if (result)
        *result = reply.arguments().value(0);
    return true;
}

QStringList HeadlessKWin::runScript(const QString& script) {
    // KWin writes what a script prints to its own output, "js: " before each line.
    const QString name = QStringLiteral("velmora-test-%1").arg(++m_scripts);
    const QString file = m_runtime.path() + '/' + name + ".js";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    // Puts a say() function before the script. Only what goes through say() carries the tag
    // searched for below; a plain print() stays in the log. The three values are filled in by one
    // arg() call, so a "%1" inside the script is left alone.
    out.write(QStringLiteral("function say(text) { print(\"%1%2 \" + text); }\n%3")
                  .arg(QLatin1String(kMarker), name, script)
                  .toUtf8());
    out.close();
    QVariant id;
    // loadScript answers with a number that is also the script's object path: 3 is run at "/3".
    if (!call("/Scripting", "org.kde.kwin.Scripting", "loadScript", {file, name}, &id) ||
        !call('/' + QString::number(id.toInt()), "org.kde.kwin.Script", "run", {}))
        return {};
    // The closing space keeps velmora-test-1 from matching lines of velmora-test-10.
    const QByteArray tag = QByteArray(kMarker) + name.toUtf8() + ' ';
    QStringList said;
    QFile log(m_runtime.path() + "/kwin.log");
    QElapsedTimer clock;
    clock.start();
    // Each round reads the whole log again, and the loop ends at the first round that finds a
    // line, so nothing is collected twice. "js: velmora-script-output velmora-test-1 hello" gives
    // "hello". A script that says nothing costs the full 5 s.
    while (said.isEmpty() && clock.elapsed() < 5000) {
        QThread::msleep(50);
        if (!log.open(QIODevice::ReadOnly))
            break;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (const qsizetype at = line.indexOf(tag); at >= 0)
                said << QString::fromUtf8(line.mid(at + tag.size()));
        log.close();
    }
    call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name});
    return said;
}

bool HeadlessKWin::addDesktop() {
    QVariant count;
    QDBusMessage get = QDBusMessage::createMethodCall("org.kde.KWin", "/VirtualDesktopManager",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.KWin.VirtualDesktopManager") << QStringLiteral("count");
    const QDBusMessage reply = QDBusConnection(kConnection).call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // Properties.Get wraps its value in a D-Bus variant, hence the double unwrapping. Positions
    // count from 0, so the count is the place after the last desktop: with 1 desktop, the new one
    // goes to position 1 as "Desktop 2".
    const uint at = reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    return call("/VirtualDesktopManager", "org.kde.KWin.VirtualDesktopManager", "createDesktop",
                {at, QStringLiteral("Desktop %1").arg(at + 1)});
}

bool HeadlessKWin::setCurrentDesktop(int desktop) {
    QVariant done;
    // True takes both a reply and KWin's own yes in it.
    return call("/KWin", "org.kde.KWin", "setCurrentDesktop", {desktop}, &done) && done.toBool();
}
