/*
 * Runs the real canvas, drawing and window code at a scale factor of 2 and compares the results
 * pixel by pixel or by size. main() fixes the factor before the application exists, and
 * initTestCase() stops the run if the ratio or the font is not the one the numbers rely on. Around
 * each test, init() builds a new store world and lays the screen and desktop overrides over it,
 * and cleanup() takes them off in reverse. The tests mix logical pixels, which widgets and QScreen
 * report, with device pixels, which the canvas uses, so each comparison converts by the ratio
 * first.
 */
#include "app/CanvasImage.h"
#include "app/ProgramState.h"
#include "app/VelmoraMainForm.h"
#include "base/Messages.h"
#include "compose/Canvas.h"
#include "compose/MottoDrawing.h"
#include "compose/Placement.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "settings/MottoSettings.h"
#include "support/ScopedOverride.h"
#include "support/StoreWorld.h"
#include "support/TestDoubles.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

using namespace velmora;

// At a device pixel ratio of 2 the canvas must cover the desktop in device pixels, the motto
// must land where placement computes it in those pixels, and the toolbar pictures must be
// rendered at the ratio rather than blown up.
class TestHiDpi : public QObject {
    Q_OBJECT

    std::optional<StoreWorld> m_world;
    // Declared before m_live, so it outlives the override that holds its address.
    StoreOnlyDesktop m_desktop;
    std::optional<ScopedOverride<ScreenService*>> m_screen;
    std::optional<ScopedOverride<LiveDesktop*>> m_live;

    // Sized in pixels rather than points, so the glyphs do not depend on the screen's dots per
    // inch.
    static QFont mottoFont() {
        QFont f(QStringLiteral("AR PL UKai CN"));
        f.setPixelSize(40);
        return f;
    }

    // The main window of a program folder inside the test's HOME, on the screen.
    std::unique_ptr<TVelmoraMainForm> shownWindow(ProgramState& state) {
        // Needs the world that init() creates. Callers declare their state before the window, so
        // the window is destroyed first.
        state.ApplicationDir = m_world->home.path() + "/bin";
        QDir().mkpath(state.ApplicationDir);
        auto window = std::make_unique<TVelmoraMainForm>(state);
        window->show();
        return window;
    }

private slots:
    void initTestCase() {
        QVERIFY(QGuiApplication::primaryScreen());
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        // QFontInfo names the font that was actually matched, so a substitute is noticed here and
        // not as an odd block size later.
        QVERIFY2(QFontInfo(mottoFont()).family() == QStringLiteral("AR PL UKai CN"),
                 "fonts-arphic-ukai must be installed");
    }

    void init() {
        m_world.emplace();
        m_screen.emplace(setScreenService, nullptr); // the real Qt screens
        m_live.emplace(setLiveDesktop, &m_desktop);
    }

    void cleanup() {
        // Last installed, first removed: each override puts back what it found, and the world goes
        // only when nothing lies over it.
        m_live.reset();
        m_screen.reset();
        m_world.reset();
    }

    void canvasHasDevicePixelSize() {
        QScreen* primary = QGuiApplication::primaryScreen();
        const qreal ratio = primary->devicePixelRatio();
        const QSize devicePixels(qRound(primary->geometry().width() * ratio),
                                 qRound(primary->geometry().height() * ratio));
        // At a ratio of 1 both sizes would be equal and the checks below would prove nothing. At
        // 2, a logical 800x600 becomes 1600x1200.
        QVERIFY(devicePixels != primary->geometry().size());
        QCOMPARE(screen().virtualDesktop().size(), devicePixels);

        QImage canvas;
        CanvasState state;
        const RefreshResult result = refreshCanvas(canvas, state, QStringLiteral("m.txt"));
        QCOMPARE(canvas.size(), devicePixels);
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        QCOMPARE(result.resolutionText,
                 QStringLiteral("%1x%2").arg(devicePixels.width()).arg(devicePixels.height()));
    }

    void mottoLandsWherePlaced_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("vertical");
        // The index runs down the columns: index / 3 is the column from the west, index % 3 the
        // row from the north. So 6 is column 2, row 0, the north-east, and 2 is column 0, row 2,
        // the south-west.
        QTest::newRow("north-west") << 0 << false;
        QTest::newRow("centre") << 4 << false;
        QTest::newRow("south-east") << 8 << false;
        QTest::newRow("north-east vertical") << 6 << true;
        QTest::newRow("south-west vertical") << 2 << true;
    }

    void mottoLandsWherePlaced() {
        QFETCH(int, position);
        QFETCH(bool, vertical);
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        QVERIFY(!canvas.isNull());
        // One pixel stands for the whole canvas: the scan below counts every pixel of another
        // colour as ink.
        const QRgb background = canvas.pixel(0, 0);
        // Black on a light background and white on a dark one, so the ink cannot match the
        // background and vanish from the scan.
        const QColor ink = qGray(background) > 128 ? QColor(Qt::black) : QColor(Qt::white);

        MottoSettings settings;
        settings.MottoPosition = position;
        settings.MaxMottoLines = 5;
        settings.XMargin = 12;
        settings.YMargin = 16;
        settings.VerticalText = vertical;
        const QStringList lines = {QStringLiteral("天行健"), QStringLiteral("君子以自强不息")};
        const MottoDrawResult drawn = drawMotto(canvas, lines, mottoFont(), ink, settings);
        QVERIFY(m_world->boxes.shown.isEmpty());
        QVERIFY(drawn.placed);
        QVERIFY(!drawn.block.isEmpty());

        // The corner placement gives for this block, inside the device-pixel work area.
        const QRect work = screen().workArea();
        QScreen* primary = QGuiApplication::primaryScreen();
        QCOMPARE(work.size(), primary->availableGeometry().size() * primary->devicePixelRatio());
        // Computed from the size of the block really drawn, so the test checks the position
        // without fixed text measurements.
        const MottoPlacement expected =
            PlaceMottoBlock(drawn.block.width(), drawn.block.height(), settings);
        QCOMPARE(drawn.block.topLeft(), QPoint(expected.BlockLeft, expected.BlockTop));
        QVERIFY(work.contains(drawn.block));

        // A default QRect is null, and uniting it with the first ink pixel gives just that pixel;
        // from there it grows to the bounding box.
        QRect inkBounds;
        int outside = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixel(x, y) != background) {
                    inkBounds |= QRect(x, y, 1, 1);
                    if (!drawn.block.contains(x, y))
                        ++outside;
                }
        // Without this, a canvas with nothing drawn would pass the next check, as no pixel would
        // lie outside the block either.
        QVERIFY(!inkBounds.isEmpty());
        QCOMPARE(outside, 0);
        // Not a sliver in one corner: the ink spans most of the block.
        QVERIFY(inkBounds.width() * 2 > drawn.block.width());
        QVERIFY(inkBounds.height() * 2 > drawn.block.height());
    }

    // At 200 % the motto on the wallpaper is as large as the editor shows it: a line the
    // editor draws w logical pixels wide (2w device pixels) is about 2w canvas pixels wide.
    void mottoOnWallpaperIsTheEditorsSize() {
        ProgramState state;
        auto window = shownWindow(state);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // With a refresh before drawing, the canvas could be rebuilt, and the comparison with the
        // earlier copy would no longer show the motto alone.
        state.Settings.RefreshBeforeDraw = false;
        const QString line = QStringLiteral("君子以自强不息");
        window->memMotto->setPlainText(line);
        // copy() detaches the pixels; canvas() hands out the live image that the drawing changes.
        const QImage before = window->Image1->canvas().copy();
        window->tbtnDrawMottoClick(nullptr);
        QVERIFY(m_world->boxes.shown.isEmpty());
        const QImage& after = window->Image1->canvas();
        QRect ink;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    ink |= QRect(x, y, 1, 1);
        const qreal editorWidth =
            QFontMetricsF(window->memMotto->font()).horizontalAdvance(line) * 2;
        // The advance includes the blank space beside the glyphs while the ink does not, hence a
        // tolerance of a tenth. For an advance of 300 logical pixels the editor width is 600, and
        // the ink must be wider than 540 and narrower than 660.
        QVERIFY2(qAbs(ink.width() - editorWidth) < editorWidth / 10,
                 qPrintable(QStringLiteral("%1 canvas pixels wide, the editor %2 device pixels")
                                .arg(ink.width())
                                .arg(editorWidth)));
    }

    // The view shows the device-pixel canvas at its true size: half as many logical pixels,
    // each canvas pixel on one device pixel, no blown-up blocks.
    void canvasViewShowsTrueSize() {
        ProgramState state;
        auto window = shownWindow(state);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // A one-pixel checkerboard shows whether pixels are doubled.
        QImage& canvas = window->Image1->canvas();
        QVERIFY(!canvas.isNull());
        // Neighbours differ in both directions, so doubling, smoothing or a shift by one pixel
        // changes the picture.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                canvas.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::white);
        // The pixels were written straight into the image, so the view has to be told.
        window->Image1->canvasChanged();
        QCOMPARE(window->Image1->size(), canvas.size() / 2);
        window->ScrollBox1->horizontalScrollBar()->setValue(0);
        window->ScrollBox1->verticalScrollBar()->setValue(0);

        // grab() takes logical coordinates and renders at the widget's ratio: 32x32 logical pixels
        // give the 64x64 device pixels of the checkerboard.
        const QImage shown = window->Image1->grab(QRect(0, 0, 32, 32)).toImage();
        QCOMPARE(shown.size(), QSize(64, 64));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                QVERIFY2(shown.pixelColor(x, y) == canvas.pixelColor(x, y),
                         qPrintable(QStringLiteral("device pixel %1,%2").arg(x).arg(y)));
    }

    void toolbarPicturesStaySharp() {
        ProgramState state;
        auto window = shownWindow(state);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QList<QToolButton*> buttons = window->ToolBar1->findChildren<QToolButton*>();
        // An empty list would let the loop pass without checking a button.
        QVERIFY(!buttons.isEmpty());
        for (QToolButton* button : buttons) {
            QCOMPARE(button->devicePixelRatio(), 2.0);
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
                const QPixmap pixmap =
                    button->icon().pixmap(button->iconSize(), button->devicePixelRatio(), mode);
                // An icon of 64 logical pixels needs 128 device pixels at this ratio. Asking for
                // the active mode too covers the picture shown under the mouse.
                QVERIFY2(pixmap.size() == QSize(128, 128), qPrintable(QStringLiteral("%1: %2x%3")
                                                                          .arg(button->objectName())
                                                                          .arg(pixmap.width())
                                                                          .arg(pixmap.height())));
                // The size alone is not enough: 128 pixels marked with a ratio of 1 would be laid
                // out as 128 logical pixels.
                QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            }
        }
        // The pictures behind the icons are drawn at the ratio, not scaled up from 64 pixels.
        QVERIFY(!window->ImageList2.isEmpty());
        // Checks the source pictures themselves, since an icon's pixmap could have the right size
        // after scaling.
        for (const QPixmap& picture : window->ImageList2 + window->ToolImageList) {
            QCOMPARE(picture.size(), QSize(128, 128));
            QCOMPARE(picture.devicePixelRatio(), 2.0);
        }
    }
};

// Written out in place of QTEST_MAIN, which would create the application before the factor could
// be set. qputenv also replaces a factor already present in the environment.
int main(int argc, char* argv[]) {
    // The scale factor is read when the application starts.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
