// The real Cinnamon session (cinnamon-session: Cinnamon with software GL, and the settings
// daemon that draws the background) on a private display and D-Bus session, in Debian's
// default state (a fresh home: Cinnamon's own background settings), read back by screenshots
// of what it composites: start-up changes nothing, a motto applied shows on the screen,
// restore brings back the screen and every background setting exactly.
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "support/Gsettings.h"
#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"
#include "helpers/StockDesktop.h"
#include "helpers/X11Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// Cinnamon's panel runs along the bottom with a clock in it; the picture is compared above it.
const QRect kAbovePanel(0, 0, 640, 440);

QString settings() {
    return gsettings({"list-recursively", "org.cinnamon.desktop.background"});
}
} // namespace

class TestCinnamon : public QObject {
    Q_OBJECT

    std::unique_ptr<X11Session> m_session;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    qint64 m_startMs = 0;

private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "cinnamon-session", "cinnamon", "csd-background",
                                 "dbus-daemon", "xwd", "convert", "gsettings"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        QElapsedTimer timer;
        timer.start();
        m_session = std::make_unique<X11Session>();
        QCOMPARE(m_session->start(kScreen), QString());
        // The session's settings daemons want a system bus; no GPU here.
        QCOMPARE(m_session->startSystemBus(), QString());
        qputenv("XDG_CURRENT_DESKTOP", "X-Cinnamon");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        QProcess& session = m_session->startChild("cinnamon-session", {"--session", "cinnamon"});
        QVERIFY(session.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered("org.Cinnamon"), 30000);
        // The panel is drawn once Cinnamon has loaded its applets.
        QImage black(kScreen, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QRect panel(0, kAbovePanel.bottom() + 1, kScreen.width(), 40);
        QTRY_VERIFY_WITH_TIMEOUT(differing(rootWindowShot(), black, 0, panel) > 0, 30000);
        m_startMs = timer.elapsed();
    }
    void cleanupTestCase() { m_session.reset(); }

    void startDrawApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        const ScopedOverride store(Registry::setStoreFile, m_session->home().storeFile());
        const ScopedOverride screen(setScreenService, static_cast<ScreenService*>(&m_screen));
        const std::unique_ptr<LiveDesktop> cinnamon = chooseLiveDesktop();
        QCOMPARE(cinnamon->name(), QStringLiteral("Cinnamon"));
        const ScopedOverride desktop(setLiveDesktop, cinnamon.get());

        // Debian 12's Cinnamon names a picture no package installs there: the screen shows
        // Cinnamon's colour alone, and Velmora refuses to start from that.
        const QString stock =
            QUrl(gsettings({"get", "org.cinnamon.desktop.background", "picture-uri"}).remove(u'\''))
                .toLocalFile();
        if (!QFile::exists(stock)) {
            QString shown;
            try {
                QImage canvas;
                CanvasState state;
                refreshCanvas(canvas, state, QString());
            } catch (const PlatformError& e) {
                shown = e.message();
            }
            QVERIFY2(shown.isEmpty() || shown.startsWith("Cannot open file"), qPrintable(shown));
            QEXPECT_FAIL("", "a stock picture that is missing ends the start-up refresh", Abort);
            QCOMPARE(shown, QString());
        }
        ::startDrawApplyRestore(
            {rootWindowShot, settings, kAbovePanel, kAbovePanel, m_session->home().documents()});
        if (QTest::currentTestFailed())
            return;
        qInfo("cinnamon-session start took %lld ms; motto, apply and restore %lld ms", m_startMs,
              timer.elapsed());
    }
};

QTEST_MAIN(TestCinnamon) // the motto is drawn with fonts
#include "tst_cinnamon.moc"
