// The real plasmashell on a private X display and D-Bus session, with software rendering, in
// Plasma's default state (no picture named: its look-and-feel's own wallpaper), driven through
// its scripting interface and read back by screenshots: start-up changes nothing, apply shows
// the motto picture, restore brings back the screen and every wallpaper setting exactly.
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/linux/KdeDesktop.h"
#include "publish/ApplyWallpaper.h"
#include "support/Pictures.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// Plasma's panel runs along the bottom with a clock in it; the picture is compared above it.
const QRect kAbovePanel(0, 0, 640, 420);
} // namespace

class TestKde : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QProcess m_xvfb, m_bus, m_shell;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<ScreenService*>> m_screenOverride;

    void startChild(QProcess& p, const QString& program, const QStringList& args) {
        ::startChild(p, m_home->path(), program, args);
    }
    static QImage shot() { return rootWindowShot(); }
    // The screen once two screenshots in a row agree above the panel.
    static QImage settledShot() { return ::settledShot(shot, 60, 250, kAbovePanel); }
    // What plasmashell says every desktop shows, through the same script the backend sends.
    static QString evaluate(const QString& script) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                           "org.kde.PlasmaShell", "evaluateScript");
        call << script;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QStringLiteral("<%1>").arg(reply.errorMessage());
        return reply.arguments().constFirst().toString().trimmed();
    }
    static QString shown() { return evaluate(KdeDesktop::readScript()); }
    // The wallpaper groups of Plasma's own configuration file, as it wrote them.
    QString wallpaperGroups() const {
        QFile file(m_home->configHome() + "/plasma-org.kde.plasma.desktop-appletsrc");
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        QStringList kept;
        bool in = false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith('['))
                in = line.contains("[Wallpaper]");
            if (in && !line.trimmed().isEmpty())
                kept << QString::fromUtf8(line);
        }
        return kept.join(u'\n');
    }
    void refresh(QImage& canvas, CanvasState& state) {
        try {
            refreshCanvas(canvas, state, QString());
        } catch (const PlatformError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "plasmashell", "dbus-daemon", "xwd", "convert"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        // One home for the whole run: the services the bus starts keep the environment it got.
        m_home = std::make_unique<TempHome>();
        const QString runtime = m_home->path() + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");       // the test runner asks for offscreen
        qputenv("QT_QUICK_BACKEND", "software"); // no GPU here
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_FULL_SESSION", "true");
        qunsetenv("SESSION_MANAGER");
        qunsetenv("WAYLAND_DISPLAY");
        m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                      QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height())});
        QVERIFY(m_xvfb.waitForReadyRead(20000));
        qputenv("DISPLAY", ":" + m_xvfb.readLine().trimmed());
        // Its own process group, so that the services it starts end with it.
        m_bus.setChildProcessModifier([] {
            ::setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForReadyRead(10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        startChild(m_shell, "plasmashell", {"--no-respawn"});
        QVERIFY(m_shell.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith("[{"), 90000);
        QImage black(kScreen, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(shot(), black, 0, kAbovePanel) > 0, 60000);
    }
    void cleanupTestCase() {
        m_screenOverride.reset();
        m_store.reset();
        stopChild(m_shell);
        if (m_bus.state() != QProcess::NotRunning)
            ::kill(-pid_t(m_bus.processId()), SIGTERM);
        stopChild(m_bus);
        stopChild(m_xvfb);
        m_home.reset();
    }

    void startApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        m_store.emplace(Registry::setStoreFile, m_home->storeFile());
        m_screenOverride.emplace(setScreenService, &m_screen);
        const std::unique_ptr<LiveDesktop> kde = chooseLiveDesktop();
        QCOMPARE(kde->name(), QStringLiteral("KDE Plasma"));
        const ScopedOverride desktop(setLiveDesktop, kde.get());
        const QImage before = settledShot();
        const QString valuesBefore = shown();
        // Plasma's default: its look-and-feel's picture, cropped to fill, on the one screen.
        QCOMPARE(valuesBefore,
                 QStringLiteral(R"([{"plugin":"org.kde.image","image":"","fillMode":2,)"
                                R"("screen":0,"geometry":[0,0,%1,%2]}])")
                     .arg(kScreen.width())
                     .arg(kScreen.height()));
        QTRY_VERIFY_WITH_TIMEOUT(!wallpaperGroups().startsWith('<'), 20000);
        const QString groupsBefore = wallpaperGroups();

        QImage canvas;
        CanvasState state;
        refresh(canvas, state); // start-up
        refresh(canvas, state); // "刷新壁纸"
        QCOMPARE(differing(settledShot(), before, 0, kAbovePanel), 0);
        QCOMPARE(shown(), valuesBefore);
        // The picture Plasma shows by default is what the canvas shows.
        QVERIFY2(!storeValue("OriginalWallpaper").isEmpty() &&
                     storeValue("OriginalWallpaper") != "<absent>",
                 qPrintable(storeValue("OriginalWallpaper")));
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10")); // Plasma's crop
        QVERIFY2(differing(canvas, before, 40, kAbovePanel) <
                     kAbovePanel.width() * kAbovePanel.height() / 20,
                 qPrintable(QString::number(differing(canvas, before, 40, kAbovePanel))));

        QImage motto = fourColours(kScreen);
        applyWallpaper(motto, m_home->documents() + u'/');
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), motto, 2, kAbovePanel), 0, 30000);
        refresh(canvas, state);
        restoreOriginalWallpaper();
        refresh(canvas, state);
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), before, 0, kAbovePanel), 0, 30000);
        QCOMPARE(differing(settledShot(), before, 0, kAbovePanel), 0);
        QCOMPARE(shown(), valuesBefore);
        QTRY_COMPARE_WITH_TIMEOUT(wallpaperGroups(), groupsBefore, 20000);
        qInfo("plasmashell start, apply and restore took %lld ms", timer.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestKde)
#include "tst_kde.moc"
