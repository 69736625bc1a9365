// The real sway, headless, in Debian's default state (a fresh home, so Debian's own
// configuration: its picture drawn by the swaybg sway starts, its bar along the top), read back by
// screenshots with grim: start-up changes nothing, a motto applied shows on the screen, restore
// brings back the screen and the settings exactly.
#include "compose/Canvas.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/linux/SwayDesktop.h"
#include "support/TempHome.h"

#include "helpers/DesktopChecks.h"
#include "helpers/HeadlessSway.h"
#include "helpers/StockDesktop.h"
#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace velmora;

namespace {
const QSize kOutput(640, 480);
// Debian's configuration puts swaybar, with a clock, along the top of each output.
constexpr int kBarHeight = 40;
const QRect kBelowBar(0, kBarHeight, kOutput.width(), kOutput.height() - kBarHeight);

} // namespace

class TestSway : public QObject {
    Q_OBJECT

    HeadlessSway m_sway;
    std::unique_ptr<TempHome> m_home;
    FakeScreen m_screen{QRect(QPoint(0, 0), kOutput), QRect(QPoint(0, 0), kOutput)};
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<ScreenService*>> m_screenOverride;
    QString m_background;

    static QImage shot() { return HeadlessSway::shot(); }
    // The screen once two screenshots in a row agree (swaybg draws a moment after it starts).
    QImage settledShot(QRect region = kBelowBar) {
        return ::settledShot([this] { return shot(); }, 50, 150, region);
    }
    // The wallpaper sway shows on each output, from the swaybg programs this sway runs (they
    // have its runtime folder; sway lets go of them, so they are not its children). An output
    // takes the options given for its name, else those for "*", as swaybg does.
    QString shownPerOutput() const {
        QMap<QString, QStringList> options; // output name or "*": -i, -m, -c and their values
        const QByteArray ours = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_sway.runtime());
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile environment("/proc/" + pid + "/environ"), cmdline("/proc/" + pid + "/cmdline");
            if (!environment.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            if (args.value(0) != "swaybg" || !environment.readAll().split('\0').contains(ours))
                continue;
            QString output;
            for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
                if (args[i] == "-o")
                    output = QString::fromUtf8(args[i + 1]);
                else
                    options[output] << QString::fromUtf8(args[i] + ' ' + args[i + 1]);
            }
        }
        QProcess query;
        query.start("swaymsg", {"-r", "-t", "get_outputs"});
        query.waitForFinished(10000);
        QStringList shown;
        for (const QJsonValue& output :
             QJsonDocument::fromJson(query.readAllStandardOutput()).array()) {
            const QString name = output.toObject().value("name").toString();
            shown << name + ": " + options.value(name, options.value("*")).join(u' ');
        }
        return shown.join(u'\n');
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"sway", "swaymsg", "grim"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        m_background = HeadlessSway::defaultBackgroundLine();
        if (m_background.isEmpty())
            QSKIP("Debian's sway configuration names no default picture");
        const QString error = m_sway.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The headless monitor's size is the machine's, not a setting: given at run time.
        QCOMPARE(QProcess::execute("swaymsg", {QStringLiteral("output HEADLESS-1 resolution %1x%2")
                                                   .arg(kOutput.width())
                                                   .arg(kOutput.height())}),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(shot().size(), kOutput, 15000);
        // sway's own swaybg draws the configured picture a moment later.
        QImage black(kOutput, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTRY_VERIFY_WITH_TIMEOUT(differing(shot(), black, 0) > 0, 20000);
    }
    void cleanupTestCase() { m_sway.stop(); }
    void init() {
        m_home = std::make_unique<TempHome>();
        m_store.emplace(Registry::setStoreFile, m_home->storeFile());
        m_screenOverride.emplace(setScreenService, &m_screen);
        // sway, not this test, starts swaybg: it must read the motto picture.
        QFile::setPermissions(m_home->path(), QFile::permissions(m_home->path()) |
                                                  QFile::ReadOther | QFile::ExeOther);
    }
    void cleanup() {
        m_screenOverride.reset();
        m_store.reset();
        m_home.reset();
    }

    void startApplyRestore() {
        QElapsedTimer timer;
        timer.start();
        qputenv("XDG_CURRENT_DESKTOP", "sway"); // the temporary home cleared it
        const std::unique_ptr<LiveDesktop> sway = chooseLiveDesktop();
        QCOMPARE(sway->name(), QStringLiteral("sway"));
        const ScopedOverride desktop(setLiveDesktop, sway.get());
        const QString configured = SwayDesktop::commandWords(m_background).value(3);
        // What a first login shows: Debian's picture.
        QVERIFY2(shownPerOutput().contains(configured), qPrintable(shownPerOutput()));
        QVERIFY(QDir().mkpath(m_home->documents()));
        QFile::setPermissions(m_home->documents(), QFile::permissions(m_home->documents()) |
                                                       QFile::ReadOther | QFile::ExeOther);

        ::startDrawApplyRestore({[this] { return shot(); }, [this] { return shownPerOutput(); },
                                 kBelowBar, kBelowBar, m_home->documents(), 15000});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storeValue("Wallpaper"), configured);
        QCOMPARE(storeValue("OriginalWallpaper"), configured);
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10")); // "fill"
        qInfo("sway motto, apply and restore took %lld ms", timer.elapsed());
    }

    // Two outputs of different sizes: swaybg fills each on its own, and so does the canvas.
    // Last, since sway 1.7 cannot take an output away again.
    void fillOnTwoOutputs() {
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        const std::unique_ptr<LiveDesktop> sway = chooseLiveDesktop();
        setLiveDesktop(sway.get());
        QCOMPARE(QProcess::execute("swaymsg", {"create_output"}), 0);
        QCOMPARE(QProcess::execute("swaymsg", {"output HEADLESS-2 resolution 320x400"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shot().size(), QSize(960, 480), 15000);
        const QImage screen = settledShot();
        // The monitors where sway put them.
        QProcess query;
        query.start("swaymsg", {"-r", "-t", "get_outputs"});
        QVERIFY(query.waitForFinished(10000));
        QList<QRect> outputs;
        for (const QJsonValue& output :
             QJsonDocument::fromJson(query.readAllStandardOutput()).array()) {
            const QJsonObject r = output.toObject().value("rect").toObject();
            outputs << QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                             r.value("height").toInt());
        }
        QCOMPARE(outputs.size(), 2);
        m_screen.set(QRect(0, 0, 960, 480), outputs[0], outputs);
        QImage canvas;
        CanvasState state;
        FAIL_ON_ERROR(refreshCanvas(canvas, state, QString()));
        QCOMPARE(storeValue("WallpaperStyle"), QStringLiteral("10")); // "fill"
        for (const QRect& whole : outputs) {
            const QRect output = whole.adjusted(0, kBarHeight, 0, 0);
            // Scaling filters differ a little; a picture laid out elsewhere differs a lot.
            const int off = differing(canvas, screen, 48, output);
            QVERIFY2(off < output.width() * output.height() / 100,
                     qPrintable(QStringLiteral("%1 pixels of the output at %2,%3 differ")
                                    .arg(off)
                                    .arg(output.x())
                                    .arg(output.y())));
        }
    }
};

QTEST_MAIN(TestSway) // the motto is drawn with fonts
#include "tst_sway.moc"
