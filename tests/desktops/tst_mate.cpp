// The real caja drawing MATE's desktop, with openbox, on a private display and D-Bus session,
// in Debian's default state (a fresh home: MATE's own background, no picture file of the
// test's), read back by screenshots: start-up changes nothing, a motto applied shows on the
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

#include <QElapsedTimer>
#include <QtTest>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// The desktop icons caja draws in its left column; the picture is compared beside them.
const QRect kBesideIcons(160, 0, 480, 480);

QString settings() {
    return gsettings({"list-recursively", "org.mate.background"});
}
} // namespace

class TestMate : public QObject {
    Q_OBJECT

    std::unique_ptr<X11Session> m_session;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    qint64 m_startMs = 0;

private slots:
    void initTestCase() {
        SKIP_UNLESS_INSTALLED("Xvfb", "caja", "openbox", "dbus-daemon", "xwd", "convert",
                              "gsettings");
        QElapsedTimer timer;
        timer.start();
        m_session = std::make_unique<X11Session>();
        QCOMPARE(m_session->start(kScreen), QString());
        qputenv("XDG_CURRENT_DESKTOP", "MATE");
        QVERIFY(m_session->startChild("openbox", {}).waitForStarted());
        QProcess& caja = m_session->startChild("caja", {"--force-desktop", "-n"});
        QVERIFY(caja.waitForStarted());
        QImage black(kScreen, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(rootWindowShot(), black, 0) > 0, 30000);
        m_startMs = timer.elapsed();
    }
    void cleanupTestCase() { m_session.reset(); }

    void startDrawApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        const VelmoraOnDesktop velmora(m_session->home(), m_screen);
        QCOMPARE(velmora.desktop().name(), QStringLiteral("MATE"));

        // A first login names no picture (MATE's default file is not installed, and caja
        // clears the name): the screen shows MATE's colour gradient alone, and so must the
        // canvas.
        QVERIFY2(settings().contains("picture-filename ''"), qPrintable(settings()));
        ::startDrawApplyRestore(
            {rootWindowShot, settings, kBesideIcons, QRect(), m_session->home().documents()});
        if (QTest::currentTestFailed())
            return;
        qInfo("caja start took %lld ms; motto, apply and restore %lld ms", m_startMs,
              timer.elapsed());
    }
};

QTEST_MAIN(TestMate) // the motto is drawn with fonts
#include "tst_mate.moc"
