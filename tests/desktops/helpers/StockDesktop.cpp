/*
 * Takes a live desktop through start-up, drawing, applying and restoring a wallpaper, and checks
 * the steps by screenshots and by the desktop's settings. The screenshot and settings captured
 * first are the reference for both the start-up and the restore checks, so they have to be taken
 * before any canvas work.
 */
#include "StockDesktop.h"

#include "DesktopChecks.h"

#include "base/Messages.h"

#include "compose/Canvas.h"
#include "compose/MottoDrawing.h"
#include "desktop/Registry.h"
#include "publish/ApplyWallpaper.h"
#include "settings/MottoSettings.h"
#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"

#include <QFontInfo>
#include <QtTest>

using namespace velmora;

namespace {

QString share(int pixels, QRect area) {
    return QStringLiteral("%1 of %2 pixels differ").arg(pixels).arg(area.width() * area.height());
}
} // namespace

// m_live takes a raw pointer from m_desktop, so the class has to declare m_desktop first; members
// are initialised in declaration order and destroyed in reverse.
VelmoraOnDesktop::VelmoraOnDesktop(const TempHome& home, ScreenService& screen)
    : m_store(Registry::setStoreFile, home.storeFile()), m_screen(setScreenService, &screen),
      m_desktop(chooseLiveDesktop()), m_live(setLiveDesktop, m_desktop.get()) {}

// A failed QtTest check returns from this function only; a caller with further steps has to ask
// QTest::currentTestFailed().
void startDrawApplyRestore(const StockDesktop& d) {
    RecordingMessages messages;
    const ScopedOverride sink(setMessageSink, static_cast<MessageSink*>(&messages));
    const QRect area = d.wallpaperArea, steady = d.steadyArea;
    const auto settled = [&d, steady] { return settledShot(d.shot, 60, 250, steady); };
    const QImage before = settled();
    const QString settingsBefore = d.settings();
    QVERIFY(!before.isNull());
    const QColor middle = before.pixelColor(area.center());
    qInfo("the desktop shows %s at (%d, %d)", qPrintable(middle.name()), area.center().x(),
          area.center().y());

    QImage canvas;
    CanvasState state;
    FAIL_ON_ERROR(refreshCanvas(canvas, state, QString())); // start-up
    FAIL_ON_ERROR(refreshCanvas(canvas, state, QString())); // "刷新壁纸"
    // Zero tolerance: building the canvas must leave the screen untouched.
    QCOMPARE(differing(settled(), before, 0, steady), 0);
    QCOMPARE(d.settings(), settingsBefore);
    // The desktop's own picture or colours, laid out as the desktop does; filters differ a
    // little.
    const int off = differing(canvas, before, 40, area);
    // Under a twentieth may differ: for a 1920 by 1080 area, fewer than 103680 pixels.
    QVERIFY2(off < area.width() * area.height() / 20, qPrintable(share(off, area)));

    // "写入座右铭": a motto in the middle of the screen, in ink that stands out.
    MottoSettings motto;
    motto.MottoPosition = 4;
    motto.MaxMottoLines = 5;
    QFont font(QStringLiteral("AR PL UKai CN"));
    font.setPixelSize(40);
    const QColor ink = qGray(canvas.pixel(canvas.rect().center())) > 128 ? Qt::black : Qt::white;
    // Kept without the motto, to prove below that ink reached the block drawMotto reports.
    const QImage plain = canvas.copy();
    const MottoDrawResult drawn = drawMotto(
        canvas, {QStringLiteral("天行健"), QStringLiteral("君子以自强不息")}, font, ink, motto);
    QVERIFY(drawn.placed);
    QVERIFY(area.contains(drawn.block));
    QVERIFY(differing(canvas, plain, 0, drawn.block) > 100);

    // "应用壁纸": the screen shows the canvas.
    FAIL_ON_ERROR(applyWallpaper(canvas, d.documents + u'/'));
    // Each retry takes a new shot, which gives the desktop time to repaint.
    QTRY_COMPARE_WITH_TIMEOUT(differing(d.shot(), canvas, 2, area), 0, d.timeoutMs);

    // "恢复原来壁纸": the restore, then its refresh.
    FAIL_ON_ERROR(restoreOriginalWallpaper());
    FAIL_ON_ERROR(refreshCanvas(canvas, state, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(differing(d.shot(), before, 0, steady), 0, d.timeoutMs);
    // The check above passes on the first matching shot; this one needs the screen to hold still
    // at the original picture.
    QCOMPARE(differing(settled(), before, 0, steady), 0);
    QTRY_COMPARE_WITH_TIMEOUT(d.settings(), settingsBefore, d.timeoutMs);
    // Checked last, so that messages from all the steps count.
    QCOMPARE(messages.errors, QStringList());
    QCOMPARE(messages.shown, QStringList());
}
