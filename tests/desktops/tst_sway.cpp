// The real sway, headless, in Debian's default state (its configuration's own picture drawn by
// the swaybg sway starts), read back by screenshots with grim: start-up changes nothing, apply
// shows the motto picture, restore brings back the screen and the settings exactly.
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Screen.h"
#include "desktop/hive/Registry.h"
#include "desktop/linux/SwayDesktop.h"
#include "publish/ApplyWallpaper.h"
#include "support/Pictures.h"
#include "support/TempHome.h"

#include "helpers/DesktopChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace velmora;

namespace {
const QSize kOutput(640, 480);
constexpr uid_t kNobody = 65534; // sway refuses to run as root

// The line of Debian's sway configuration that names its default picture.
QString defaultBackgroundLine() {
    QFile config(QStringLiteral("/etc/sway/config"));
    if (!config.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : config.readAll().split('\n'))
        if (line.trimmed().startsWith("output * bg "))
            return QString::fromUtf8(line.trimmed());
    return {};
}

} // namespace

class TestSway : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;
    QProcess m_sway;
    std::unique_ptr<TempHome> m_home;
    FakeScreen m_screen{QRect(QPoint(0, 0), kOutput), QRect(QPoint(0, 0), kOutput)};
    QString m_background;

    QImage shot() {
        QProcess grim;
        grim.start(QStringLiteral("grim"), {QStringLiteral("-")});
        if (!grim.waitForFinished(20000) || grim.exitCode() != 0)
            return {};
        return QImage::fromData(grim.readAllStandardOutput(), "PNG");
    }
    // The screen once two screenshots in a row agree (swaybg draws a moment after it starts).
    QImage settledShot() {
        return ::settledShot([this] { return shot(); }, 50, 150);
    }
    void refresh(QImage& canvas, CanvasState& state) {
        // The canvas may not read the desktop's picture format yet; only the desktop's part
        // is under test here.
        try {
            refreshCanvas(canvas, state, QString());
        } catch (const PlatformError& e) {
            QVERIFY2(!e.message().startsWith(QLatin1String("sway")), qPrintable(e.message()));
        }
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"sway", "swaymsg", "grim"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        m_background = defaultBackgroundLine();
        if (m_background.isEmpty())
            QSKIP("Debian's sway configuration names no default picture");
        QVERIFY(m_runtime.isValid());
        const QString rt = m_runtime.path();
        QFile config(rt + "/config");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write((m_background + "\noutput HEADLESS-1 resolution " +
                      QString::number(kOutput.width()) + "x" + QString::number(kOutput.height()) +
                      "\n")
                         .toUtf8());
        config.close();

        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", rt);
        env.insert("XDG_RUNTIME_DIR", rt);
        env.insert("WLR_BACKENDS", "headless");
        env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
        env.insert("WLR_RENDERER", "pixman"); // no GPU here
        m_sway.setProcessEnvironment(env);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.setStandardOutputFile(rt + "/sway.log");
        m_sway.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QStringList args{"-c", rt + "/config"};
        QString program = "sway";
        if (::getuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(rt).constData(), kNobody, kNobody) == 0);
            QVERIFY(::chown(QFile::encodeName(rt + "/config").constData(), kNobody, kNobody) == 0);
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "sway"} + args;
            program = "setpriv";
        }
        m_sway.start(program, args);
        QVERIFY(m_sway.waitForStarted());
        QString socket, display;
        for (int i = 0; i < 100 && (socket.isEmpty() || display.isEmpty()); ++i) {
            QThread::msleep(100);
            const QDir dir(rt);
            const QStringList ipc = dir.entryList({"sway-ipc.*.sock"}, QDir::System);
            const QStringList wl = dir.entryList({"wayland-*"}, QDir::System);
            if (!ipc.isEmpty())
                socket = dir.filePath(ipc.front());
            for (const QString& name : wl)
                if (!name.endsWith(".lock"))
                    display = name;
        }
        QVERIFY2(!socket.isEmpty() && !display.isEmpty(), "sway did not come up");
        qputenv("XDG_RUNTIME_DIR", rt.toUtf8());
        qputenv("SWAYSOCK", socket.toUtf8());
        // Absolute, since each test's temporary home has a runtime folder of its own.
        qputenv("WAYLAND_DISPLAY", QDir(rt).filePath(display).toUtf8());
        // sway's own swaybg draws the configured picture a moment later.
        QImage black(kOutput, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(shot(), black, 0) > 0, 20000);
    }
    void cleanupTestCase() {
        if (m_sway.state() != QProcess::NotRunning) {
            QProcess::execute("swaymsg", {"exit"});
            if (!m_sway.waitForFinished(5000)) {
                m_sway.kill();
                m_sway.waitForFinished();
            }
        }
    }
    void init() {
        m_home = std::make_unique<TempHome>();
        Registry::setStoreFile(m_home->storeFile());
        setScreenService(&m_screen);
        // sway, not this test, starts swaybg: it must read the motto picture.
        QFile::setPermissions(m_home->path(), QFile::permissions(m_home->path()) |
                                                  QFile::ReadOther | QFile::ExeOther);
    }
    void cleanup() {
        setLiveDesktop(nullptr);
        setScreenService(nullptr);
        Registry::setStoreFile(QString());
        m_home.reset();
    }

    void startApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        qputenv("XDG_CURRENT_DESKTOP", "sway"); // the temporary home cleared it
        const std::unique_ptr<LiveDesktop> sway = chooseLiveDesktop();
        QCOMPARE(sway->name(), QStringLiteral("sway"));
        setLiveDesktop(sway.get());
        const QImage before = settledShot();
        QCOMPARE(before.size(), kOutput);
        const QString configured = SwayDesktop::commandWords(m_background).value(3);

        QImage canvas;
        CanvasState state;
        refresh(canvas, state); // start-up
        refresh(canvas, state); // "刷新壁纸"
        QCOMPARE(differing(settledShot(), before, 0), 0);
        QCOMPARE(storeValue("Wallpaper"), configured);
        QCOMPARE(storeValue("OriginalWallpaper"), configured);
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10")); // "fill"

        QImage motto = fourColours(kOutput);
        QVERIFY(QDir().mkpath(m_home->documents()));
        QFile::setPermissions(m_home->documents(), QFile::permissions(m_home->documents()) |
                                                       QFile::ReadOther | QFile::ExeOther);
        applyWallpaper(motto, m_home->documents() + u'/');
        // The picture changes once the new swaybg has drawn.
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), motto, 2), 0, 15000);

        refresh(canvas, state);
        restoreOriginalWallpaper();
        refresh(canvas, state);
        QTRY_COMPARE_WITH_TIMEOUT(differing(shot(), before, 0), 0, 15000);
        QCOMPARE(differing(settledShot(), before, 0), 0);
        QCOMPARE(storeValue("Wallpaper"), configured);
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10"));
        qInfo("sway start, apply and restore took %lld ms", timer.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestSway)
#include "tst_sway.moc"
