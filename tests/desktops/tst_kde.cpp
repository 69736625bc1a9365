// The real plasmashell on a private X display and D-Bus session, with software rendering, in
// Plasma's default state (no picture named: its look-and-feel's own wallpaper), driven through
// its scripting interface and read back by screenshots: start-up changes nothing, a motto
// applied shows on the screen, restore brings back the screen and every wallpaper setting
// exactly.
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/linux/KdeDesktop.h"
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"
#include "helpers/StockDesktop.h"
#include "helpers/X11Session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace velmora;

namespace {
const QSize kScreen(640, 480);
// Plasma's panel runs along the bottom with a clock in it; the picture is compared above it.
const QRect kAbovePanel(0, 0, 640, 420);

// What plasmashell says every desktop shows, through the same script the backend sends.
QString evaluate(const QString& script) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << script;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("<%1>").arg(reply.errorMessage());
    return reply.arguments().constFirst().toString().trimmed();
}
QString shown() {
    return evaluate(KdeDesktop::readScript());
}
// The wallpaper groups of Plasma's own configuration file, as it wrote them.
QString wallpaperGroups() {
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") +
               "/plasma-org.kde.plasma.desktop-appletsrc");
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
// Every wallpaper setting Plasma keeps: what it shows, and what it wrote.
QString settings() {
    return shown() + u'\n' + wallpaperGroups();
}
} // namespace

class TestKde : public QObject {
    Q_OBJECT

    std::unique_ptr<X11Session> m_session;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};
    qint64 m_startMs = 0;

private slots:
    void initTestCase() {
        SKIP_UNLESS_INSTALLED("Xvfb", "plasmashell", "dbus-daemon", "xwd", "convert");
        QElapsedTimer timer;
        timer.start();
        // One home for the whole run: the services the bus starts keep the environment it got.
        m_session = std::make_unique<X11Session>();
        QCOMPARE(m_session->start(kScreen), QString());
        qputenv("QT_QPA_PLATFORM", "xcb");       // the test runner asks for offscreen
        qputenv("QT_QUICK_BACKEND", "software"); // no GPU here
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_FULL_SESSION", "true");
        QVERIFY(m_session->startChild("plasmashell", {"--no-respawn"}).waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith("[{"), 90000);
        QImage black(kScreen, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(rootWindowShot(), black, 0, kAbovePanel) > 0, 60000);
        m_startMs = timer.elapsed();
    }
    void cleanupTestCase() { m_session.reset(); }

    void startDrawApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        const VelmoraOnDesktop velmora(m_session->home(), m_screen);
        QCOMPARE(velmora.desktop().name(), QStringLiteral("KDE Plasma"));
        // Plasma's default: its look-and-feel's picture, cropped to fill, on the one screen.
        QCOMPARE(shown(), QStringLiteral(R"([{"plugin":"org.kde.image","image":"","fillMode":2,)"
                                         R"("screen":0,"geometry":[0,0,%1,%2]}])")
                              .arg(kScreen.width())
                              .arg(kScreen.height()));
        // Plasma writes its file a moment after it shows the desktop.
        QTRY_VERIFY_WITH_TIMEOUT(!wallpaperGroups().startsWith('<'), 20000);

        ::startDrawApplyRestore(
            {rootWindowShot, settings, kAbovePanel, kAbovePanel, m_session->home().documents()});
        if (QTest::currentTestFailed())
            return;
        // The picture Plasma shows by default is the one restore put back, in Plasma's crop.
        QVERIFY2(!storeValue("OriginalWallpaper").isEmpty() &&
                     storeValue("OriginalWallpaper") != "<absent>",
                 qPrintable(storeValue("OriginalWallpaper")));
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10"));
        qInfo("plasmashell start took %lld ms; motto, apply and restore %lld ms", m_startMs,
              timer.elapsed());
    }
};

QTEST_MAIN(TestKde) // the motto is drawn with fonts
#include "tst_kde.moc"
