// The real GNOME Shell as an X11 compositor on a private display and D-Bus session, in
// Debian's default state (a fresh home: desktop-base's background XML, zoomed), read back by
// screenshots of what it composites: start-up changes nothing, a motto applied shows on the
// screen, restore brings back the screen and every background setting exactly.
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "support/Gsettings.h"
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"
#include "helpers/StockDesktop.h"
#include "helpers/X11Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QElapsedTimer>
#include <QtTest>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// Below the top bar and the notices that open at its centre.
const QRect kBelowNotices(0, 140, 640, 340);

QString settings() {
    return gsettings({"list-recursively", "org.gnome.desktop.background"});
}

bool overviewActive() {
    QDBusInterface shell("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell");
    return shell.property("OverviewActive").toBool();
}
} // namespace

class TestGnome : public QObject {
    Q_OBJECT

    std::unique_ptr<X11Session> m_session;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    qint64 m_startMs = 0;

private slots:
    void initTestCase() {
        SKIP_UNLESS_INSTALLED("Xvfb", "gnome-shell", "dbus-daemon", "xwd", "convert", "xdotool",
                              "gsettings");
        QElapsedTimer timer;
        timer.start();
        m_session = std::make_unique<X11Session>();
        QCOMPARE(m_session->start(kScreen), QString());
        // GNOME Shell ends when it cannot reach a system bus.
        QCOMPARE(m_session->startSystemBus(), QString());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QProcess& shell = m_session->startChild("gnome-shell", {"--x11", "--replace"});
        QVERIFY(shell.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered("org.gnome.Shell"),
            30000);
        // It opens on the overview: leave it for the desktop, as a first login's user would.
        QTRY_VERIFY_WITH_TIMEOUT(overviewActive(), 30000);
        // A key pressed while the overview is still opening is lost: pressed again then.
        for (int i = 0; i < 20 && overviewActive(); ++i) {
            QProcess::execute("xdotool", {"key", "super"});
            for (int waited = 0; waited < 2000 && overviewActive(); waited += 100)
                QTest::qWait(100);
        }
        QVERIFY(!overviewActive());
        m_startMs = timer.elapsed();
    }
    void cleanupTestCase() { m_session.reset(); }

    void startDrawApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        const VelmoraOnDesktop velmora(m_session->home(), m_screen);
        QCOMPARE(velmora.desktop().name(), QStringLiteral("GNOME"));
        // What a first login shows: nothing of the test's written.
        QVERIFY2(settings().contains("picture-uri 'file:///usr/share/images/desktop-base/"),
                 qPrintable(settings()));

        ::startDrawApplyRestore({rootWindowShot, settings, kBelowNotices, kBelowNotices,
                                 m_session->home().documents()});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storeValue("OriginalWallpaper"),
                 QStringLiteral("/usr/share/images/desktop-base/desktop-background.xml"));
        qInfo("gnome-shell start took %lld ms; motto, apply and restore %lld ms", m_startMs,
              timer.elapsed());
    }
};

QTEST_MAIN(TestGnome) // the motto is drawn with fonts
#include "tst_gnome.moc"
