#include "LoginChecks.h"

#include "X11Session.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace login {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Blocks for up to 10 s and does not look at the exit code. A tool that cannot run gives an empty
// string, which the callers' parsing turns into no windows.
QString output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The watcher's items as registered: "service" or "service/path".
QStringList registeredItems(const QDBusConnection& bus) {
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, bus);
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// The item of that process, as "service": empty when it has none.
QString itemOf(const QDBusConnection& bus, qint64 pid) {
    for (const QString& item : registeredItems(bus)) {
        // ":1.42/StatusNotifierItem" is cut to ":1.42", the bus name whose owner's process id is
        // then asked for. An item whose owner has just gone gives an invalid reply and is passed
        // over.
        const QString service = item.section(u'/', 0, 0);
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (owner.isValid() && qint64(owner.value()) == pid)
            return service;
    }
    return {};
}

// Errors come back in the same string as results: gdbus prints a result as a tuple starting with
// "(", while a failure is wrapped in "<...>". clickItem() tells them apart by that first
// character.
QString menuCall(const QString& address, const QString& service, const QStringList& args) {
    QProcess gdbus;
    gdbus.start("gdbus", QStringList{"call", "--address", address, "--dest", service,
                                     "--object-path", "/MenuBar", "--method"} +
                             args);
    if (!gdbus.waitForFinished(10000) || gdbus.exitCode() != 0)
        return QStringLiteral("<%1>").arg(QString::fromUtf8(gdbus.readAllStandardError()));
    return QString::fromUtf8(gdbus.readAllStandardOutput());
}

// Clicks the menu item with that caption, as a host that draws the exported menu does.
QString clickItem(const QString& address, const QString& service, const QString& caption) {
    // Asks for the tree from the root item 0, at any depth (-1) and with all properties. The "--"
    // keeps -1 from being read as an option.
    const QString layout =
        menuCall(address, service, {"com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []"});
    // Finds the item's number by its label: "(5, {'enabled': <true>, 'label': <'退出'>" gives 5. The
    // [^}]* cannot leave the braces it started in, so the number and the label belong to the same
    // item.
    const QRegularExpression item(QStringLiteral(R"(\((\d+), \{[^}]*'label': <'%1'>)")
                                      .arg(QRegularExpression::escape(caption)));
    const QRegularExpressionMatch found = item.match(layout);
    if (!found.hasMatch())
        return QStringLiteral("no item %1 in the exported menu: %2").arg(caption, layout);
    const QString clicked =
        menuCall(address, service,
                 {"com.canonical.dbusmenu.Event", "--", found.captured(1), "clicked", "<0>", "0"});
    return clicked.startsWith(u'<') ? clicked : QString();
}

// The condition is tested before the clock, so one that already holds returns at once, even with a
// timeout of 0. It runs every 100 ms and may have side effects, which tickLoginStart() uses.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Reads the environment the process was started with, as entries separated by NUL. A process that
// is gone or not readable looks the same as one without the variable: empty.
QByteArray environmentValue(qint64 pid, const QByteArray& name) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    return {};
}

QList<qint64> processesIn(const QString& home) {
    QList<qint64> found;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        // An exact comparison of text, so the home must be spelled as it was in HOME; a closing
        // slash would already make it differ.
        if (number && environmentValue(pid, "HOME") == QFile::encodeName(home))
            found << pid;
    }
    return found;
}

// One X window as the tools print it. wmState is empty for a window without WM_STATE, one the
// window manager does not manage.
struct XWindow {
    QString id, title, wmState, mapState;
    bool inRoot = true;
};

QList<XWindow> windowsOf(qint64 pid) {
    QList<XWindow> all;
    const QStringList ids = output("xdotool", {"search", "--pid", QString::number(pid)})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        XWindow w;
        w.id = id;
        const QString info = output("xwininfo", {"-id", id, "-tree", "-stats"});
        w.mapState = info.section("Map State: ", 1).section(u'\n', 0, 0).trimmed();
        // From "Root window id: 0x1e7 (the root window)" the cut at the first space leaves 0x1e7,
        // which can be compared with the parent's id.
        const QString root = info.section("Root window id: ", 1).section(u' ', 0, 0);
        const QString parent = info.section("Parent window id: ", 1).section(u' ', 0, 0);
        w.inRoot = parent == root;
        const QString props = output("xprop", {"-id", id, "WM_STATE", "WM_NAME"});
        w.wmState = props.section("window state: ", 1).section(u'\n', 0, 0).trimmed();
        // WM_NAME(STRING) = "a=b" gives "a=b" with its quotes: everything after the first equals
        // sign is kept.
        w.title = props.section("WM_NAME(", 1).section(u'=', 1).section(u'\n', 0, 0).trimmed();
        all << w;
    }
    return all;
}

} // namespace

QString entryPath(const QString& configHome) {
    return configHome + QStringLiteral("/autostart/com.quorvane.velmora.desktop");
}

QString tickLoginStart(X11Session& session, const QDBusConnection& bus, const QString& velmora) {
    // gdbus is a separate process and cannot use the bus object, so it gets the address; both must
    // mean the same bus.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PYTHONPATH", VELMORA_E2E_DIR);
    qputenv("E2E_SHOTS", session.home().path().toUtf8());
    QProcess& watcher = session.startChild("/usr/bin/python3", {"-m", "velmora_e2e.sni"});
    // The program starts only after the watcher owns its name, so there is a notification area to
    // register with.
    if (!waitUntil([&] { return bus.interface()->isServiceRegistered(kWatcher).value(); }, 10000))
        return QStringLiteral("the stand-in watcher did not come up");
    QProcess& program = session.startChild(velmora, {});
    QString service;
    // The condition also stores what it finds, so service is filled in when the wait succeeds.
    if (!waitUntil([&] { return !(service = itemOf(bus, program.processId())).isEmpty(); }, 20000))
        return QStringLiteral("the first run's icon never registered");
    const QString entry = entryPath(session.home().configHome());
    // From here on a step runs only while why is empty, which keeps the first failure, and the
    // watcher is still ended whatever happened.
    QString why = clickItem(address, service, QStringLiteral("登录时启动"));
    // The click's reply does not prove that the entry is written yet, hence the wait for the file.
    if (why.isEmpty() && !waitUntil([&] { return QFile::exists(entry); }, 5000))
        why = QStringLiteral("登录时启动 wrote no %1").arg(entry);
    if (why.isEmpty())
        why = clickItem(address, service, QStringLiteral("退出"));
    if (why.isEmpty() && !program.waitForFinished(10000))
        why = QStringLiteral("退出 did not end the first run");
    if (why.isEmpty() && program.exitCode() != 0)
        why = QStringLiteral("the first run ended with %1").arg(program.exitCode());
    watcher.terminate();
    watcher.waitForFinished(5000);
    // Waits until the name is free again, so that another watcher can take it on this bus.
    if (why.isEmpty() &&
        !waitUntil([&] { return !bus.interface()->isServiceRegistered(kWatcher).value(); }, 5000))
        why = QStringLiteral("the stand-in watcher kept its name");
    return why;
}

QList<qint64> running(const QString& velmora, const QString& home) {
    QList<qint64> found;
    const QString binary = QFileInfo(velmora).canonicalFilePath();
    // Both sides are resolved to canonical paths, so a velmora given through a symbolic link still
    // matches the link target in /proc.
    for (const qint64 pid : processesIn(home))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == binary)
            found << pid;
    return found;
}

void endLeftovers(const QString& home) {
    // Scans again at each call, so processes started in between are found too. The test itself is
    // left out, as it may run with this same HOME.
    const auto others = [&home] {
        QList<qint64> pids = processesIn(home);
        pids.removeAll(QCoreApplication::applicationPid());
        return pids;
    };
    // Asked first: the document portal unmounts its folder in the home as it ends.
    for (const qint64 pid : others())
        ::kill(pid_t(pid), SIGTERM);
    // The result is not needed: whatever outlives the 3 s is killed next.
    waitUntil([&] { return others().isEmpty(); }, 3000);
    for (const qint64 pid : others())
        ::kill(pid_t(pid), SIGKILL);
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return;
    // The second field of a mount line is the mount point. The slash added to the home keeps
    // /tmp/a from matching /tmp/ab, and -z detaches a mount even while it is busy.
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QString point = QString::fromUtf8(line.split(' ').value(1));
        if (point.startsWith(home + u'/'))
            QProcess::execute("fusermount3", {"-u", "-z", point});
    }
}

QString iconShown(const QDBusConnection& bus, qint64 pid) {
    if (const QString service = itemOf(bus, pid); !service.isEmpty())
        return QStringLiteral("StatusNotifierItem %1").arg(service);
    // Under a window manager that puts frames around windows, an ordinary window is not directly
    // in the root either. The missing WM_STATE is what tells a docked icon from it.
    for (const XWindow& w : windowsOf(pid))
        if (!w.inRoot && w.mapState == "IsViewable" && w.wmState.isEmpty())
            return QStringLiteral("XEmbed window %1").arg(w.id);
    return {};
}

QStringList shownWindows(qint64 pid) {
    QStringList shown;
    for (const XWindow& w : windowsOf(pid))
        if (w.mapState == "IsViewable" && w.wmState == "Normal")
            shown << w.id + u' ' + w.title;
    return shown;
}

namespace {
// Walks the tree depth first. sway lists floating windows apart from tiled ones, so both child
// lists are followed.
void visibleNodes(const QJsonObject& node, qint64 pid, QStringList& found) {
    if (node.value("pid").toInteger() == pid && node.value("visible").toBool())
        found << node.value("name").toString();
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            visibleNodes(child.toObject(), pid, found);
}
} // namespace

QStringList swayShownWindows(qint64 pid) {
    QStringList shown;
    visibleNodes(
        QJsonDocument::fromJson(output("swaymsg", {"-r", "-t", "get_tree"}).toUtf8()).object(), pid,
        shown);
    return shown;
}

QStringList minimisedWindows(qint64 pid) {
    QStringList minimised;
    for (const XWindow& w : windowsOf(pid))
        if (w.wmState == "Iconic")
            minimised << w.id + u' ' + w.title;
    return minimised;
}

} // namespace login
