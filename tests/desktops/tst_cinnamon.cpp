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
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"
#include "helpers/StockDesktop.h"
#include "helpers/X11Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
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
        SKIP_UNLESS_INSTALLED("Xvfb", "cinnamon-session", "cinnamon", "csd-background",
                              "dbus-daemon", "xwd", "convert", "gsettings");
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
        const VelmoraOnDesktop velmora(m_session->home(), m_screen);
        QCOMPARE(velmora.desktop().name(), QStringLiteral("Cinnamon"));

        // Debian 12's Cinnamon names a picture no package installs there: the screen shows
        // Cinnamon's colour alone, and so does the canvas, with no message.
        const QString stock =
            QUrl(gsettings({"get", "org.cinnamon.desktop.background", "picture-uri"}).remove(u'\''))
                .toLocalFile();
        QVERIFY2(!QFile::exists(stock), qPrintable(stock));
        ::startDrawApplyRestore(
            {rootWindowShot, settings, kAbovePanel, kAbovePanel, m_session->home().documents()});
        if (QTest::currentTestFailed())
            return;
        qInfo("cinnamon-session start took %lld ms; motto, apply and restore %lld ms", m_startMs,
              timer.elapsed());
    }

    // A missing picture the user chose is no state of the desktop's own: its error is shown.
    void chosenMissingPictureIsNamed() {
        const VelmoraOnDesktop velmora(m_session->home(), m_screen);
        const QString gone = m_session->home().path() + "/Pictures/gone.jpg";
        gsettings({"set", "org.cinnamon.desktop.background", "picture-uri",
                   "'" + QUrl::fromLocalFile(gone).toString() + "'"});
        QImage canvas;
        CanvasState state;
        QString shown;
        try {
            refreshCanvas(canvas, state, QString());
        } catch (const PlatformError& e) {
            shown = e.message();
        }
        gsettings({"reset", "org.cinnamon.desktop.background", "picture-uri"});
        QVERIFY2(shown.startsWith("Cannot open file \"" + gone + "\""), qPrintable(shown));
    }
};

QTEST_MAIN(TestCinnamon) // the motto is drawn with fonts
#include "tst_cinnamon.moc"
