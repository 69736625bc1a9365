// The real sway, headless, in Debian's default state (its configuration's own picture drawn by
// the swaybg sway starts), read back by screenshots with grim: start-up changes nothing, apply
// shows the motto picture, restore brings back the screen and the settings exactly.
#include "compose/Canvas.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/PlatformError.h"
#include "desktop/Screen.h"
#include "desktop/hive/Registry.h"
#include "desktop/linux/SwayDesktop.h"
#include "publish/ApplyWallpaper.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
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

QString storeValue(const QString& name) {
    Registry reg;
    if (!reg.OpenKey(kDesktopKey, false) || !reg.ValueExists(name))
        return QStringLiteral("<absent>");
    return reg.ReadString(name);
}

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

QImage quadrants(QSize size) {
    QImage img(size, QImage::Format_RGB888);
    const int w = size.width(), h = size.height();
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 40));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 180, 60));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 40, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(250, 240, 10));
    return img;
}

// Pixels whose channels differ by more than the tolerance.
int differing(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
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
        QImage last = shot();
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(150);
            const QImage now = shot();
            if (!now.isNull() && now == last)
                return now;
            last = now;
        }
        return last;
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

        QImage motto = quadrants(kOutput);
        QVERIFY(QDir().mkpath(m_home->documents()));
        QFile::setPermissions(m_home->documents(), QFile::permissions(m_home->documents()) |
                                                       QFile::ReadOther | QFile::ExeOther);
        applyWallpaper(motto, m_home->documents() + u'/');
        const QImage applied = settledShot();
        QVERIFY2(differing(applied, motto, 2) == 0, "the screen does not show the motto picture");

        refresh(canvas, state);
        restoreOriginalWallpaper();
        refresh(canvas, state);
        QCOMPARE(differing(settledShot(), before, 0), 0);
        QCOMPARE(storeValue("Wallpaper"), configured);
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10"));
        qInfo("sway start, apply and restore took %lld ms", timer.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestSway)
#include "tst_sway.moc"
