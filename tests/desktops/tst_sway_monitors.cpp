// sway with two outputs of different sizes, one of them portrait and lower down: every output
// shows its own part of our picture after apply and after a second apply with new pixels, read
// back by each output's own screenshot; restore brings back what each showed. The work area
// under sway leaves out swaybar.
#include "compose/Canvas.h"
#include "desktop/CompositorWorkArea.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/linux/MonitorPictures.h"
#include "publish/ApplyWallpaper.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include "helpers/DesktopChecks.h"
#include "helpers/HeadlessSway.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <optional>

using namespace velmora;

namespace {
// A picture in which every pixel differs from its neighbours, so a shifted or scaled part
// shows at once.
QImage pattern(QSize size, int seed) {
    QImage img(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255));
    return img;
}

void makeReadable(const QString& path) {
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
}
} // namespace

class TestSwayMonitors : public QObject {
    Q_OBJECT

    HeadlessSway m_sway;
    QString m_background;
    QList<std::pair<QString, QRect>> m_outputs;
    QRect m_desktop;

    // Pixels of each output, below swaybar, that differ from the same rectangle of expected.
    QString offPerOutput(const QImage& expected) {
        QStringList off;
        for (const auto& [name, rect] : m_outputs) {
            const QImage shown = HeadlessSway::shot(name);
            const auto area = compositorWorkArea(name);
            const QRect visible = area ? area->usable.translated(-rect.topLeft()) : QRect();
            off << QStringLiteral("%1:%2").arg(name).arg(
                differing(shown, expected.copy(rect.translated(-m_desktop.topLeft())), 0, visible));
        }
        return off.join(u' ');
    }
    QString zeroPerOutput() const {
        QStringList zero;
        for (const auto& output : m_outputs)
            zero << output.first + QStringLiteral(":0");
        return zero.join(u' ');
    }
    // What every output shows, as one picture of the whole desktop.
    QImage desktopShot() {
        QImage all(m_desktop.size(), QImage::Format_RGB888);
        all.fill(Qt::black);
        QPainter p(&all);
        for (const auto& [name, rect] : m_outputs)
            p.drawImage(rect.topLeft() - m_desktop.topLeft(), HeadlessSway::shot(name));
        return all;
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"sway", "swaymsg", "grim", "swaybar"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        m_background = HeadlessSway::defaultBackgroundLine();
        if (m_background.isEmpty())
            QSKIP("Debian's sway configuration names no default picture");
        // The second output shows the same picture in another layout: restore must give each
        // its own back.
        const QString picture = m_background.section(' ', 3, 3);
        const QString config = m_background + "\noutput HEADLESS-2 bg " + picture + " center" +
                               "\noutput HEADLESS-1 resolution 640x360 position 0 0"
                               "\noutput HEADLESS-2 resolution 360x640 position 640 80"
                               "\nbar {\n    position top\n}\n";
        const QString error = m_sway.start(config, 2);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(HeadlessSway::outputs().size(), 2, 20000);
        m_outputs = HeadlessSway::outputs();
        for (const auto& output : std::as_const(m_outputs))
            m_desktop |= output.second;
        QCOMPARE(m_desktop, QRect(0, 0, 1000, 720));
    }

    void eachOutputShowsItsOwnPart() {
        TempHome home;
        makeReadable(home.path()); // sway, not this test, starts swaybg: it must read our files
        const ScopedOverride store(Registry::setStoreFile, home.storeFile());
        QList<QRect> monitors;
        for (const auto& output : std::as_const(m_outputs))
            monitors << output.second;
        FakeScreen screen(m_desktop, monitors.front());
        screen.set(m_desktop, monitors.front(), monitors);
        const ScopedOverride screenOverride(setScreenService, static_cast<ScreenService*>(&screen));
        qputenv("XDG_CURRENT_DESKTOP", "sway"); // the temporary home cleared it
        const std::unique_ptr<LiveDesktop> sway = chooseLiveDesktop();
        const ScopedOverride desktop(setLiveDesktop, sway.get());
        QElapsedTimer timer;
        timer.start();

        const QImage before = settledShot([this] { return desktopShot(); }, 50, 150);
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString()); // start-up changes nothing
        QCOMPARE(differing(settledShot([this] { return desktopShot(); }, 20, 150), before, 0), 0);
        const QString styleBefore = storeValue("WallpaperStyle");

        QVERIFY(QDir().mkpath(home.documents()));
        makeReadable(home.documents());
        QVERIFY(QDir().mkpath(monitorPicturesFolder()));
        for (QString dir = monitorPicturesFolder(); dir.startsWith(home.path());
             dir = QFileInfo(dir).path())
            makeReadable(dir);
        for (int seed : {0, 99}) { // apply, then a cycle step with new pixels
            QImage motto = pattern(m_desktop.size(), seed);
            const QImage expected = motto;
            applyWallpaper(motto, home.documents() + u'/');
            QTRY_COMPARE_WITH_TIMEOUT(offPerOutput(expected), zeroPerOutput(), 15000);
            refreshCanvas(canvas, state, QString());
            QCOMPARE(storeValue("WallpaperStyle"), styleBefore); // the user's layout stays
        }
        QCOMPARE(QDir(monitorPicturesFolder()).entryList({"MottoWallpaper-*.bmp"}).size(), 2);

        restoreOriginalWallpaper();
        refreshCanvas(canvas, state, QString());
        QTRY_COMPARE_WITH_TIMEOUT(differing(desktopShot(), before, 0), 0, 15000);
        QCOMPARE(differing(settledShot([this] { return desktopShot(); }, 20, 150), before, 0), 0);
        QCOMPARE(storeValue("WallpaperStyle"), styleBefore);
        QCOMPARE(QDir(monitorPicturesFolder()).entryList({"MottoWallpaper-*.bmp"}).size(), 0);
        qInfo("two outputs: start-up, two applies and restore took %lld ms", timer.elapsed());
    }

    // swaybar sits on top of the first output: the work area starts below it.
    void workAreaLeavesOutTheBar() {
        const auto area = compositorWorkArea(m_outputs.front().first);
        QVERIFY(area.has_value());
        QCOMPARE(area->output, m_outputs.front().second);
        QVERIFY2(area->usable.top() >= 20, qPrintable(QString::number(area->usable.top())));
        QCOMPARE(area->usable.bottom(), area->output.bottom());

        // The program itself, native on Wayland, places the motto in that area.
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(VELMORA_SCREEN_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QJsonArray work =
            QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("work").toArray();
        QCOMPARE(
            QRect(work.at(0).toInt(), work.at(1).toInt(), work.at(2).toInt(), work.at(3).toInt()),
            area->usable);
    }
};

QTEST_GUILESS_MAIN(TestSwayMonitors)
#include "tst_sway_monitors.moc"
