// A first login on each desktop, from a fresh home: velmora's first run ticks 登录时启动, which
// writes its autostart entry; then the desktop's own session starts as a login does (on a
// private X display and D-Bus session) and runs that entry by its autostart, with the panel
// in the session's own order. Read where the user sees it: the icon in the notification area
// (the watcher's registered items, or the XEmbed tray's embedded window) and no window of
// velmora's shown, until well past the program's wait for a tray. GNOME Shell has no
// notification area: there the window must come up minimised once the wait is over.
#include "helpers/DesktopChecks.h"
#include "helpers/HeadlessSway.h"
#include "helpers/LoginChecks.h"
#include "helpers/X11Session.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {
const QSize kScreen(640, 480);
// The program's wait for a notification area, and a margin for a loaded machine.
constexpr qint64 kTrayWaitMs = 30000;
constexpr qint64 kWatchPastWaitMs = 8000;
// A window the window manager maps shown and the program minimises at once: a glimpse.
constexpr qint64 kGlimpseMs = 2000;
// Session managers start their autostart entries after their own phases (MATE waits for its
// desktop's phase to time out).
constexpr qint64 kAutostartMs = 90000;
} // namespace

class TestLogin : public QObject {
    Q_OBJECT

    QList<QByteArray> m_set; // variables a row set, cleared after it

    // sway as nobody (it refuses root) in the session's home, with a bus of its own that it
    // and the test may both use; the clock starts with sway. Gives the bus's address.
    static bool startSwaySession(X11Session& login, HeadlessSway& sway, QElapsedTimer& clock,
                                 QString* address) {
        const QString home = login.home().path();
        const QString socket = home + "/runtime/session-bus";
        QFile policy(home + "/session-bus.conf");
        if (!policy.open(QIODevice::WriteOnly) ||
            policy.write("<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                         "<policy context=\"default\"><allow user=\"*\"/></policy>"
                         "</busconfig>\n") < 0)
            return false;
        policy.close();
        *address = "unix:path=" + socket;
        QProcess& bus = login.startChild("dbus-daemon", {"--config-file=" + policy.fileName(),
                                                         "--nofork", "--address=" + *address});
        if (!bus.waitForStarted())
            return false;
        for (int i = 0; i < 50 && !QFile::exists(socket); ++i)
            QThread::msleep(100);
        if (::getuid() == 0 && QProcess::execute("chown", {"-R", "65534:65534", home}) != 0)
            return false;
        QFile debian(QStringLiteral("/etc/sway/config"));
        if (!debian.open(QIODevice::ReadOnly))
            return false;
        const QString config =
            QString::fromUtf8(debian.readAll()) + "\nexec dex --autostart --environment sway\n";
        QProcessEnvironment env;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        env.insert("DBUS_SESSION_BUS_ADDRESS", *address);
        env.insert("XDG_CURRENT_DESKTOP", "sway");
        env.insert("XDG_SESSION_TYPE", "wayland");
        clock.start();
        return sway.start(config, 1, env).isEmpty();
    }

    void setEnv(const QByteArray& name, const QByteArray& value) {
        qputenv(name.constData(), value);
        m_set << name;
    }

private slots:
    void cleanup() {
        for (const QByteArray& name : std::as_const(m_set))
            qunsetenv(name.constData());
        m_set.clear();
    }

    void loginEndsInTheTray_data() {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QStringList>("session");
        QTest::addColumn<QByteArray>("desktopNames"); // the session file's DesktopNames
        QTest::addColumn<bool>("systemBus");
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<bool>("tray");
        // xfce4-session: xfwm4, xfce4-panel (its systray is a watcher and an XEmbed tray),
        // xfdesktop, Thunar, then the XDG autostart entries.
        QTest::newRow("XFCE") << QStringList{"xfce4-session", "xfwm4", "xfce4-panel", "xfdesktop",
                                             "Thunar"}
                              << QStringList{"xfce4-session"} << QByteArray("XFCE") << false
                              << QStringList{} << true;
        // mate-session: marco, mate-panel with its notification area, caja, then autostart.
        QTest::newRow("MATE") << QStringList{"mate-session", "marco", "mate-panel", "caja"}
                              << QStringList{"mate-session"} << QByteArray("MATE") << false
                              << QStringList{} << true;
        // cinnamon-session: its settings daemons, Cinnamon (its systray), the autostart entries
        // (xapp-sn-watcher among them); software GL, as there is no GPU.
        QTest::newRow("Cinnamon") << QStringList{"cinnamon-session", "cinnamon"}
                                  << QStringList{"cinnamon-session", "--session", "cinnamon"}
                                  << QByteArray("X-Cinnamon") << true
                                  << QStringList{"LIBGL_ALWAYS_SOFTWARE=1"} << true;
        // startplasma-x11: plasma_session starts kded (the watcher), ksmserver with kwin_x11,
        // plasmashell and the autostart phases.
        QTest::newRow("KDE Plasma")
            << QStringList{"startplasma-x11", "plasmashell", "kded5", "ksmserver", "kwin_x11"}
            << QStringList{"startplasma-x11"} << QByteArray("KDE") << false
            << QStringList{"QT_QUICK_BACKEND=software", "QT_XCB_GL_INTEGRATION=none"} << true;
        // gnome-session without a systemd user instance (its built-in start-up): GNOME Shell
        // and the settings daemons, then autostart. No notification area without an extension.
        QTest::newRow("GNOME") << QStringList{"gnome-session", "gnome-shell"}
                               << QStringList{"gnome-session", "--builtin", "--session=gnome"}
                               << QByteArray("GNOME") << true << QStringList{} << false;
        // sway runs no autostart entries itself: its configuration's exec starts dex, as the
        // sway user does who wants them; swaybar is its tray. Debian's own configuration.
        QTest::newRow("sway") << QStringList{"sway", "swaybar", "swaymsg", "dex"}
                              << QStringList{"sway"} << QByteArray("sway") << false << QStringList{}
                              << true;
    }

    void loginEndsInTheTray() {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, session);
        QFETCH(QByteArray, desktopNames);
        QFETCH(bool, systemBus);
        QFETCH(QStringList, environment);
        QFETCH(bool, tray);
        for (const QString& program :
             QStringList{"Xvfb", "dbus-daemon", "gdbus", "xdotool", "xwininfo", "xprop"} + programs)
            SKIP_UNLESS_INSTALLED(program);
        const QString velmora = QStringLiteral(VELMORA_BINARY);

        X11Session login;
        QCOMPARE(login.start(kScreen), QString());
        if (systemBus)
            QCOMPARE(login.startSystemBus(), QString());
        const QString home = login.home().path();
        const auto leftovers = qScopeGuard([home] { login::endLeftovers(home); });
        const QString busName = QStringLiteral("login-") + QTest::currentDataTag();
        QDBusConnection bus = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), busName);
        const auto disconnect =
            qScopeGuard([busName] { QDBusConnection::disconnectFromBus(busName); });
        QVERIFY(bus.isConnected());

        // The first run, by the program itself, on the bare display: the desktop is not up yet.
        // The test runner's offscreen platform is not the user's.
        setEnv("QT_QPA_PLATFORM", "xcb");
        const QString ticked = login::tickLoginStart(login, bus, velmora);
        QVERIFY2(ticked.isEmpty(), qPrintable(ticked));
        QFile entry(login::entryPath(login.home().configHome()));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY2(text.contains("--autostart") && text.contains(QFile::encodeName(velmora)),
                 text.constData());

        // What a display manager sets from the session file.
        setEnv("XDG_CURRENT_DESKTOP", desktopNames);
        setEnv("XDG_SESSION_DESKTOP", desktopNames.toLower());
        for (const QString& e : environment)
            setEnv(e.section(u'=', 0, 0).toUtf8(), e.section(u'=', 1).toUtf8());
        // The login.
        QElapsedTimer clock;
        HeadlessSway sway;
        std::function<QStringList(qint64)> shownWindows = login::shownWindows;
        QDBusConnection hostBus = bus;
        if (session.first() == "sway") {
            QString address;
            QVERIFY2(startSwaySession(login, sway, clock, &address), "sway did not come up");
            hostBus = QDBusConnection::connectToBus(address, busName + "-sway");
            QVERIFY(hostBus.isConnected());
            shownWindows = login::swayShownWindows;
        } else {
            clock.start();
            QVERIFY(login.startChild(session.first(), session.mid(1)).waitForStarted());
        }
        const auto disconnectHost =
            qScopeGuard([busName] { QDBusConnection::disconnectFromBus(busName + "-sway"); });
        qint64 pid = 0, startedMs = 0, iconMs = -1, shownSinceMs = -1;
        QString icon;
        QStringList shown, glimpses; // shown now; shown for a moment, then gone
        while (pid == 0 || clock.elapsed() - startedMs < kTrayWaitMs + kWatchPastWaitMs) {
            QVERIFY2(pid != 0 || clock.elapsed() < kAutostartMs,
                     qPrintable(QStringLiteral("the session did not start velmora within %1 s; "
                                               "see %2")
                                    .arg(kAutostartMs / 1000)
                                    .arg(home)));
            if (pid == 0) {
                const QList<qint64> started = login::running(velmora, home);
                QVERIFY(started.size() <= 1);
                if (!started.isEmpty()) {
                    pid = started.first();
                    startedMs = clock.elapsed();
                }
            } else {
                if (iconMs < 0 && !(icon = login::iconShown(hostBus, pid)).isEmpty())
                    iconMs = clock.elapsed();
                const QStringList now = shownWindows(pid);
                if (now.isEmpty() && !shown.isEmpty())
                    glimpses << QStringLiteral("%1 at %2 ms")
                                    .arg(shown.join(u','))
                                    .arg(shownSinceMs - startedMs);
                if (!now.isEmpty() && shown.isEmpty())
                    shownSinceMs = clock.elapsed();
                shown = now;
                // The user sees a window that stays.
                if (!shown.isEmpty() && clock.elapsed() - shownSinceMs > kGlimpseMs)
                    break;
                QVERIFY2(login::running(velmora, home).contains(pid), "velmora ended");
            }
            QTest::qWait(200);
        }
        const QStringList minimised = login::minimisedWindows(pid);
        qInfo("%s: the session started velmora %lld ms after its own start; %s; %s; "
              "glimpses: %s",
              QTest::currentDataTag(), startedMs,
              iconMs < 0 ? "no icon"
                         : qPrintable(QStringLiteral("icon (%1) %2 ms after velmora started")
                                          .arg(icon)
                                          .arg(iconMs - startedMs)),
              shown.isEmpty() ? qPrintable(QStringLiteral("no window shown in %1 s; minimised: %2")
                                               .arg((clock.elapsed() - startedMs) / 1000)
                                               .arg(minimised.join(u',')))
                              : qPrintable(QStringLiteral("window shown from %1 ms: %2")
                                               .arg(shownSinceMs - startedMs)
                                               .arg(shown.join(u','))),
              glimpses.isEmpty() ? "none" : qPrintable(glimpses.join(u';')));
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u',')));
        // Where there is a tray, not even for a moment.
        if (tray)
            QVERIFY2(glimpses.isEmpty(), qPrintable(glimpses.join(u';')));
        if (tray) {
            QVERIFY2(iconMs >= 0, "no icon in the notification area");
        } else {
            // No notification area: only a minimised window can bring velmora back.
            QCOMPARE(icon, QString());
            QVERIFY2(!minimised.isEmpty(), "no minimised window to come back by");
        }
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
