// A second start of Velmora, Wayland-native under real compositors, headless: the first
// instance's window sits on the first workspace while the user works on the second, and the
// second start must bring it to the user's notice there: focused where the user looks, or
// marked urgent. The compositor decides which, from the activation token it gets: the
// launcher's, handed on by the second start, or one of the first instance's own. Read back
// where the user sees it: the compositor's own idea of the focused window, its workspace, the
// urgent mark and the minimised state.
#include "helpers/DesktopChecks.h"
#include "helpers/HeadlessKWin.h"
#include "helpers/HeadlessSway.h"
#include "helpers/LauncherToken.h"
#include "support/TempHome.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <sys/prctl.h>

#include <csignal>

namespace {
const QString kAppId = QStringLiteral("com.quorvane.velmora");

// VELMORA_BINARY tries another build's program.
QString velmoraBinary() {
    return qEnvironmentVariable("VELMORA_BINARY", QStringLiteral(VELMORA_BINARY));
}

// Where the compositor has the first instance's window, as the user sees it.
struct Seen {
    bool found = false;
    bool focused = false;   // has the keyboard focus
    bool urgent = false;    // marked as wanting attention
    bool onCurrent = false; // on the workspace the user looks at
    bool minimised = false; // minimised by the compositor
    QString current;        // that workspace
    QString text() const {
        return found ? QStringLiteral(
                           "focused %1, urgent %2, minimised %3, on the current workspace (%4) %5")
                           .arg(focused)
                           .arg(urgent)
                           .arg(minimised)
                           .arg(current)
                           .arg(onCurrent)
                     : QStringLiteral("no window");
    }
};

QJsonDocument swaymsg(const QStringList& args) {
    QProcess query;
    query.start("swaymsg", QStringList{"-r"} + args);
    query.waitForFinished(10000);
    return QJsonDocument::fromJson(query.readAllStandardOutput());
}

// The node of our window in sway's tree, with the workspace it is on.
bool findView(const QJsonObject& node, const QString& workspace, Seen& seen, QString& on) {
    const QString here =
        node.value("type").toString() == "workspace" ? node.value("name").toString() : workspace;
    if (node.value("app_id").toString() == kAppId) {
        seen.found = true;
        seen.focused = node.value("focused").toBool();
        seen.urgent = node.value("urgent").toBool();
        on = here;
        return true;
    }
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(key).toArray())
            if (findView(child.toObject(), here, seen, on))
                return true;
    return false;
}

Seen swaySeen() {
    Seen seen;
    QString on;
    findView(swaymsg({"-t", "get_tree"}).object(), QString(), seen, on);
    for (const QJsonValue ws : swaymsg({"-t", "get_workspaces"}).array())
        if (ws.toObject().value("focused").toBool()) {
            seen.current = ws.toObject().value("name").toString();
            seen.onCurrent = seen.found && seen.current == on;
        }
    return seen;
}

// KWin's own view of the window: a line
// "active demandsAttention onCurrentDesktop currentDesktop minimized".
Seen kwinSeen(HeadlessKWin& kwin) {
    const QStringList said = kwin.runScript(QStringLiteral(R"(
var found = false;
for (const c of workspace.clientList()) {
    if (c.resourceClass != "%1") continue;
    found = true;
    say([c.active, c.demandsAttention, c.onAllDesktops || c.desktop == workspace.currentDesktop,
         workspace.currentDesktop, c.minimized].join(" "));
}
if (!found) say("none");
)")
                                                .arg(kAppId));
    const QStringList words = said.value(0).split(u' ');
    Seen seen;
    if (words.size() == 5) {
        seen.found = true;
        seen.focused = words[0] == "true";
        seen.urgent = words[1] == "true";
        seen.onCurrent = words[2] == "true";
        seen.current = words[3];
        seen.minimised = words[4] == "true";
    }
    return seen;
}

// The resource class of KWin's active window; empty when none is.
QString kwinActive(HeadlessKWin& kwin) {
    return kwin.runScript("say(workspace.activeClient ? workspace.activeClient.resourceClass : '')")
        .value(0);
}

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The service of the item registered with the watcher on KWin's bus; empty while none is.
QString trayItem() {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, "/StatusNotifierWatcher",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = HeadlessKWin::bus().call(get);
    return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList().value(0);
}

// What the programs of a failed case said.
void showLogs(const QString& folder) {
    for (const QFileInfo& name : QDir(folder).entryInfoList({"*.log"}, QDir::Files)) {
        QFile log(name.filePath());
        if (log.open(QIODevice::ReadOnly))
            qInfo("%s:\n%s", qPrintable(name.fileName()), log.readAll().right(4000).constData());
    }
}

QProcessEnvironment velmoraEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.remove("DISPLAY");
    env.remove("XDG_ACTIVATION_TOKEN");
    return env;
}

// A Wayland-native program that dies with the test, its output in log.
void startProgram(QProcess& p, const QString& program, const QString& log) {
    p.setProcessEnvironment(velmoraEnvironment());
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(log);
    p.start(program, {});
}

// The first instance, started as the user starts it; ended with the case, its output and the
// second start's shown when the case failed.
struct FirstInstance {
    QProcess process;
    QString folder;
    explicit FirstInstance(const QString& logFolder) : folder(logFolder) {
        startProgram(process, velmoraBinary(), folder + "/first.log");
    }
    ~FirstInstance() {
        stopChild(process);
        if (QTest::currentTestFailed())
            showLogs(folder);
    }
    FirstInstance(const FirstInstance&) = delete;
    FirstInstance& operator=(const FirstInstance&) = delete;
};

// The user's notice: focused where the user looks, or marked urgent.
bool noticed(const Seen& seen) {
    return seen.found && ((seen.focused && seen.onCurrent && !seen.minimised) || seen.urgent);
}

// Who asked for the second start's token: nobody, a launcher, Plasma's shell.
enum class Launcher { None, Plain, Shell };

} // namespace

Q_DECLARE_METATYPE(Launcher)

class TestWaylandActivation : public QObject {
    Q_OBJECT

    // Polls what the compositor shows until the user would notice the window, for at most
    // five seconds; returns the last state and how long it took.
    static std::pair<Seen, qint64> waitForNotice(const std::function<Seen()>& look) {
        QElapsedTimer clock;
        clock.start();
        Seen seen = look();
        while (!noticed(seen) && clock.elapsed() < 5000) {
            QTest::qWait(100);
            seen = look();
        }
        return {seen, clock.elapsed()};
    }

    // Runs the second start; it must end at once with code 0. ranMs: how long it ran.
    void secondStart(const QString& token, const QString& logFolder, qint64& ranMs) {
        QElapsedTimer clock;
        clock.start();
        QProcess second;
        QProcessEnvironment env = velmoraEnvironment();
        if (!token.isEmpty())
            env.insert("XDG_ACTIVATION_TOKEN", token);
        second.setProcessEnvironment(env);
        second.setStandardOutputFile(logFolder + "/second.log");
        second.setStandardErrorFile(logFolder + "/second.log", QIODevice::Append);
        second.start(velmoraBinary(), {});
        QVERIFY(second.waitForFinished(5000));
        ranMs = clock.elapsed();
        QCOMPARE(second.exitCode(), 0);
    }

private slots:
    // Debian's configuration leaves sway's focus_on_window_activation at its default; a user
    // may let activation take the focus instead, which the last row holds to.
    void sway_data() {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("extraConfig");
        QTest::addColumn<bool>("mustFocus");
        QTest::newRow("launcher's token") << true << QString() << false;
        QTest::newRow("no token") << false << QString() << false;
        QTest::newRow("launcher's token, activation focuses")
            << true << QStringLiteral("focus_on_window_activation focus") << true;
    }

    void sway() {
        SKIP_UNLESS_INSTALLED("sway", "swaymsg");
        QFETCH(bool, withToken);
        QFETCH(QString, extraConfig);
        QFETCH(bool, mustFocus);
        QString config;
        if (!extraConfig.isEmpty()) {
            QFile debian(QStringLiteral("/etc/sway/config"));
            QVERIFY(debian.open(QIODevice::ReadOnly));
            config = QString::fromUtf8(debian.readAll()) + u'\n' + extraConfig + u'\n';
        }
        HeadlessSway sway;
        const QString error = sway.start(config);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        TempHome home;

        const FirstInstance first(home.path());
        QElapsedTimer clock;
        clock.start();
        while (!swaySeen().found && clock.elapsed() < 20000)
            QTest::qWait(100);
        QVERIFY2(swaySeen().found, "the first instance's window never showed");
        QTRY_VERIFY_WITH_TIMEOUT(swaySeen().focused, 5000);

        swaymsg({"workspace", "2"});
        QTRY_VERIFY_WITH_TIMEOUT(!swaySeen().onCurrent, 5000);
        QVERIFY(!swaySeen().urgent);

        const QString token = withToken ? launcherToken(kAppId) : QString();
        QVERIFY2(!withToken || !token.isEmpty(), "sway gave the launcher no token");
        qint64 ranMs = 0;
        secondStart(token, home.path(), ranMs);
        const auto [seen, ms] = waitForNotice(swaySeen);
        qInfo("sway, %s: %s; the second start ran %lld ms, seen %lld ms after it ended",
              QTest::currentDataTag(), qPrintable(seen.text()), ranMs, ms);
        QVERIFY2(noticed(seen), qPrintable(seen.text()));
        if (mustFocus)
            QVERIFY2(seen.focused && seen.onCurrent, qPrintable(seen.text()));
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // KWin starts with one desktop; the test's KWin gets a second one. On it the user may work
    // in another program, whose focus KWin then guards: only a token that Plasma's shell asked
    // for (KWin trusts the shell) may take it away. A window the user minimised with KWin's
    // own button stays minimised for Qt's eyes unknown (xdg-shell does not tell), so only the
    // compositor can bring it back.
    void kwin_data() {
        QTest::addColumn<Launcher>("launcher");
        QTest::addColumn<bool>("otherProgram");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("mustFocus");
        QTest::newRow("no token, nothing else on the desktop")
            << Launcher::None << false << false << false << false;
        QTest::newRow("no token, another program focused")
            << Launcher::None << true << false << false << false;
        QTest::newRow("launcher's token, another program focused")
            << Launcher::Plain << true << false << false << false;
        QTest::newRow("Plasma shell's token, another program focused")
            << Launcher::Shell << true << false << false << true;
        QTest::newRow("minimised, no token, nothing else on the desktop")
            << Launcher::None << false << true << false << true;
        QTest::newRow("minimised, Plasma shell's token, another program focused")
            << Launcher::Shell << true << true << false << true;
        QTest::newRow("hidden in the tray, no token, another program focused")
            << Launcher::None << true << false << true << false;
        QTest::newRow("hidden in the tray, Plasma shell's token, another program focused")
            << Launcher::Shell << true << false << true << true;
    }

    void kwin() {
        SKIP_UNLESS_INSTALLED("kwin_wayland", "dbus-daemon", "/usr/lib/qt6/bin/qdbusviewer");
        QFETCH(Launcher, launcher);
        QFETCH(bool, otherProgram);
        QFETCH(bool, minimised);
        QFETCH(bool, inTray);
        QFETCH(bool, mustFocus);
        HeadlessKWin kwin;
        const QString error =
            kwin.start(QSize(640, 480),
                       launcher == Launcher::Shell
                           ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                           : QString());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(kwin.addDesktop());
        TempHome home;

        // A host for Velmora's icon: the stand-in watcher of the e2e tier, driven as a host
        // drives it (KWin alone has no notification area).
        QProcess tray;
        if (inTray) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PYTHONPATH", qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/tests/e2e");
            env.insert("E2E_SHOTS", home.path());
            tray.setProcessEnvironment(env);
            tray.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
            tray.setProcessChannelMode(QProcess::MergedChannels);
            tray.setStandardOutputFile(home.path() + "/watcher.log");
            // Debian's own Python, which has the D-Bus bindings (as the e2e tier runs it).
            tray.start("/usr/bin/python3", {"-m", "velmora_e2e.sni"});
            QTRY_VERIFY_WITH_TIMEOUT(
                HeadlessKWin::bus().interface()->isServiceRegistered(kWatcher).value(), 10000);
        }
        const auto stopTray = qScopeGuard([&tray] { stopChild(tray); });

        const FirstInstance first(home.path());
        QTRY_VERIFY_WITH_TIMEOUT(kwinSeen(kwin).focused, 20000);
        if (inTray) {
            QString item;
            QTRY_VERIFY_WITH_TIMEOUT(!(item = trayItem()).isEmpty(), 10000);
            // A left click on the icon hides the window in the tray.
            QDBusMessage click =
                QDBusMessage::createMethodCall(item.section(u'/', 0, 0), "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem", "Activate");
            click << 0 << 0;
            QCOMPARE(HeadlessKWin::bus().call(click).type(), QDBusMessage::ReplyMessage);
            QTRY_VERIFY_WITH_TIMEOUT(!kwinSeen(kwin).found, 5000);
        }
        if (minimised) {
            kwin.runScript(QStringLiteral("for (const c of workspace.clientList()) if "
                                          "(c.resourceClass == '%1') c.minimized = true; say('')")
                               .arg(kAppId));
            QTRY_VERIFY_WITH_TIMEOUT(kwinSeen(kwin).minimised, 5000);
        }

        QVERIFY(kwin.setCurrentDesktop(2));
        if (!inTray)
            QTRY_VERIFY_WITH_TIMEOUT(!kwinSeen(kwin).onCurrent, 5000);
        QProcess other;
        if (otherProgram) {
            startProgram(other, QStringLiteral("/usr/lib/qt6/bin/qdbusviewer"),
                         home.path() + "/other.log");
            QTRY_VERIFY_WITH_TIMEOUT(!kwinActive(kwin).isEmpty(), 20000);
        }
        const auto stopOther = qScopeGuard([&other] { stopChild(other); });
        const Seen before = kwinSeen(kwin);
        QVERIFY2(!before.onCurrent && !before.focused && !before.urgent, qPrintable(before.text()));

        const QString token = launcher == Launcher::None
                                  ? QString()
                                  : launcherToken(kAppId, launcher == Launcher::Shell);
        QVERIFY2(launcher == Launcher::None || !token.isEmpty(), "KWin gave the launcher no token");
        qint64 ranMs = 0;
        secondStart(token, home.path(), ranMs);
        const auto [seen, ms] = waitForNotice([&kwin] { return kwinSeen(kwin); });
        qInfo("KWin, %s: %s; the second start ran %lld ms, seen %lld ms after it ended",
              QTest::currentDataTag(), qPrintable(seen.text()), ranMs, ms);
        QVERIFY2(noticed(seen), qPrintable(seen.text()));
        if (mustFocus)
            QVERIFY2(seen.focused && seen.onCurrent, qPrintable(seen.text()));
        QCOMPARE(first.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestWaylandActivation)
#include "tst_wayland_activation.moc"
