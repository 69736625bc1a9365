/*
 * Builds a private X11 session out of child processes and passes it on through this process's
 * environment, which later children inherit. Each child is listed before it is started, so the
 * destructor also cleans up after a start that failed halfway. The display comes before the buses,
 * so that services a bus launches know it.
 */
#include "X11Session.h"

#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Must be called before start(), as the modifier runs in the child ahead of the program. The
// group's id becomes the child's pid, which endGroup relies on; the death signal covers a test
// process that dies without running destructors.
void ownGroup(QProcess& p) {
    p.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

// Ends the program and everything in its process group: asked first, killed after 5 s.
void endGroup(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    // Kept before waiting: processId() is 0 once the program has ended, and kill(0, ...) would hit
    // the test's own group.
    const auto group = -pid_t(p.processId());
    ::kill(group, SIGTERM);
    if (!p.waitForFinished(5000)) {
        ::kill(group, SIGKILL);
        p.waitForFinished();
    }
    ::kill(group, SIGKILL); // what it started and left behind
}
} // namespace

X11Session::~X11Session() {
    while (!m_children.isEmpty()) {
        std::unique_ptr<QProcess> p(m_children.takeLast());
        endGroup(*p);
    }
    m_home.reset();
}

QString X11Session::start(QSize screen) {
    // Left over from the developer's own login, these would draw programs to that session instead.
    qunsetenv("SESSION_MANAGER");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    auto* xvfb = new QProcess;
    m_children << xvfb;
    ownGroup(*xvfb);
    xvfb->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (!xvfb->waitForReadyRead(20000))
        return QStringLiteral("Xvfb did not start");
    // Xvfb picks a free display and prints its number, so "99" becomes ":99".
    qputenv("DISPLAY", ":" + xvfb->readLine().trimmed());
    QByteArray address;
    auto* bus = new QProcess;
    m_children << bus;
    const QString why = startBus(*bus, {"--session"}, &address);
    if (why.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return why;
}

QString X11Session::startSystemBus() {
    QByteArray address;
    auto* bus = new QProcess;
    m_children << bus;
    const QString why = startBus(*bus, {"--session"}, &address);
    if (why.isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    return why;
}

QString X11Session::startBus(QProcess& bus, const QStringList& args, QByteArray* address) {
    ownGroup(bus);
    // Without forking, the daemon stays the process that QProcess knows and endGroup can reach.
    bus.start("dbus-daemon", args + QStringList{"--nofork", "--print-address=1"});
    if (!bus.waitForReadyRead(10000))
        return QStringLiteral("dbus-daemon did not start");
    *address = bus.readLine().trimmed();
    return {};
}

// Returns without waiting for the start; the session keeps ownership of the process.
QProcess& X11Session::startChild(const QString& program, const QStringList& args) {
    auto* p = new QProcess;
    m_children << p;
    ownGroup(*p);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardOutputFile(m_home->path() + "/" + QFileInfo(program).fileName() + ".log");
    p->start(program, args);
    return *p;
}
