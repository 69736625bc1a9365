// The real xfdesktop with its xfconfd, on a private X display and D-Bus session, in Debian's
// default state (a fresh home: desktop-base's "default" link, xfdesktop's own style), read back
// by screenshots of the desktop window: start-up changes nothing, a motto applied shows on the
// screen, restore brings back the screen and every xfconf value exactly.
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "publish/ApplyWallpaper.h"
#include "support/Pictures.h"
#include "support/TempHome.h"

#include "helpers/DesktopChecks.h"
#include "helpers/StockDesktop.h"
#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/prctl.h>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// The desktop icons xfdesktop draws in its left column; the picture is compared beside them.
const QRect kBesideIcons(160, 0, 480, 480);

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestXfce : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QProcess m_xvfb, m_bus, m_wm, m_desktop;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<ScreenService*>> m_screenOverride;

    void startChild(QProcess& p, const QString& program, const QStringList& args) {
        ::startChild(p, m_home->path(), program, args);
    }
    static QImage shot() { return rootWindowShot(); }
    static QImage settledShot() { return ::settledShot(shot, 60, 250); }
    static QString settings() { return run("xfconf-query", {"-c", "xfce4-desktop", "-lv"}); }

    // Apply shows the motto picture; restore brings the screen back to before.
    void applyThenRestore(QImage& canvas, CanvasState& state, const QImage& before) {
        QImage motto = fourColours(kScreen);
        FAIL_ON_ERROR(applyWallpaper(motto, m_home->documents() + u'/'));
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), motto, 2, kBesideIcons), 0, 20000);
        FAIL_ON_ERROR(refreshCanvas(canvas, state, QString()));
        FAIL_ON_ERROR(restoreOriginalWallpaper());
        FAIL_ON_ERROR(refreshCanvas(canvas, state, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), before, 0), 0, 20000);
    }

private slots:
    void initTestCase() {
        for (const char* tool :
             {"Xvfb", "xfdesktop", "xfconf-query", "openbox", "dbus-daemon", "xwd", "convert"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        // One home for the whole run: the xfconfd the bus starts keeps the environment it got.
        m_home = std::make_unique<TempHome>();
        m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                      QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height())});
        QVERIFY(m_xvfb.waitForReadyRead(20000));
        const QByteArray display = ":" + m_xvfb.readLine().trimmed();
        qputenv("DISPLAY", display);
        m_bus.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForReadyRead(10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        qunsetenv("SESSION_MANAGER");
        startChild(m_wm, "openbox", {}); // xfdesktop sizes its window once a manager runs
        QThread::msleep(500);
        startChild(m_desktop, "xfdesktop", {});
        QVERIFY(m_desktop.waitForStarted());
        QImage black(kScreen, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(shot(), black, 0) > 0, 30000);
    }
    void cleanupTestCase() {
        m_screenOverride.reset();
        m_store.reset();
        stopChild(m_desktop);
        stopChild(m_wm);
        stopChild(m_bus);
        stopChild(m_xvfb);
        m_home.reset();
    }

    void startApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        // Kept for the workspace test that follows.
        m_store.emplace(Registry::setStoreFile, m_home->storeFile());
        m_screenOverride.emplace(setScreenService, &m_screen);
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        const std::unique_ptr<LiveDesktop> xfce = chooseLiveDesktop();
        QCOMPARE(xfce->name(), QStringLiteral("XFCE"));
        const ScopedOverride desktop(setLiveDesktop, xfce.get());
        // What a first login shows: nothing of the test's written, desktop-base's link shown.
        const QRegularExpression stock(R"(/last-image +/usr/share/images/desktop-base/default\n)");
        QVERIFY2(settings().contains(stock), qPrintable(settings()));

        startDrawApplyRestore({shot, settings, kBesideIcons, QRect(), m_home->documents()});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storeValue("OriginalWallpaper"),
                 QStringLiteral("/usr/share/images/desktop-base/default"));
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10")); // xfdesktop's zoomed
        qInfo("xfdesktop start, motto, apply and restore took %lld ms", timer.elapsed());
    }

    // Workspaces that showed different pictures each get their own back.
    void workspacesKeepTheirOwnPictures() {
        const std::unique_ptr<LiveDesktop> xfce = chooseLiveDesktop();
        const ScopedOverride desktop(setLiveDesktop, xfce.get());
        const QString listed = settings();
        const QString shownProperty =
            listed.section("/workspace0/last-image", 0, 0).section('\n', -1) +
            "/workspace0/last-image";
        QVERIFY2(shownProperty.startsWith("/backdrop/"), qPrintable(listed));
        const QString other = m_home->path() + "/Pictures/other workspace.png";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        QVERIFY(picture.save(other));
        QString property = shownProperty;
        property.replace("/workspace0/", "/workspace1/");
        run("xfconf-query",
            {"-c", "xfce4-desktop", "-p", property, "-n", "-t", "string", "--set=" + other});
        const QImage before = settledShot();
        const QString valuesBefore = settings();
        QVERIFY2(valuesBefore.contains(other), qPrintable(valuesBefore));

        QImage canvas;
        CanvasState state;
        FAIL_ON_ERROR(refreshCanvas(canvas, state, QString()));
        applyThenRestore(canvas, state, before);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(settings(), valuesBefore);
    }
};

QTEST_MAIN(TestXfce) // the motto is drawn with fonts
#include "tst_xfce.moc"
