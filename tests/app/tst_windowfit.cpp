#include "app/ToolOverflow.h"
#include "app/WindowFit.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

// The main window on small and scaled screens: its place in the work area, and a toolbar
// whose buttons all stay reachable when it is narrower than they are.
class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void fitsTheWorkArea_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("client");
        const QSize wanted(897, 675);
        const QSize minimum(500, 300);
        const QMargins frame(4, 28, 4, 4);
        // The frame makes the outer size 905 x 707. Of the 1015 spare pixels across, 507 go to the
        // left, and 4 of frame put the client at 511; down, 186 + 28 gives 214.
        QTest::newRow("large screen: centred, full size")
            << wanted << minimum << frame << QRect(0, 0, 1920, 1080) << QRect(511, 214, 897, 675);
        QTest::newRow("800x600: shrunk, frame inside")
            << wanted << minimum << frame << QRect(0, 0, 800, 600) << QRect(4, 28, 792, 568);
        QTest::newRow("scale 2 on 1920x1080 less a panel")
            << wanted << minimum << frame << QRect(0, 0, 960, 524) << QRect(31, 28, 897, 492);
        QTest::newRow("work area not at the origin")
            << wanted << minimum << frame << QRect(100, 40, 700, 500) << QRect(104, 68, 692, 468);
        // The minimum wins over the area: the client keeps 500 x 300 and runs off the right and
        // bottom, so the top left corner stays in view.
        QTest::newRow("smaller than the minimum: title bar stays on the screen")
            << wanted << minimum << frame << QRect(0, 0, 400, 200) << QRect(4, 28, 500, 300);
        // The odd spare width of 375 splits into 188 left and 187 right here, because the left
        // edge is negative: -1280 + 188 + 4 = -1088.
        QTest::newRow("second screen to the left")
            << wanted << minimum << frame << QRect(-1280, 0, 1280, 1024)
            << QRect(-1088, 186, 897, 675);
    }
    void fitsTheWorkArea() {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QMargins, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, client);
        const QRect got = fitWindow(wanted, minimum, frame, area);
        QCOMPARE(got, client);
        const QRect outer = got.marginsAdded(frame);
        QVERIFY(outer.left() >= area.left() && outer.top() >= area.top()); // title bar reachable
    }

    // A compositor that draws the frame itself (no frame seen a second after the window shows)
    // and tiles the window: the size it gives is kept, not fit again to the work area, which
    // would cut off the bottom of a window taller than its tile.
    void tiledWindowKeepsItsTile() {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setMinimumSize(500, 300);
        auto* fitter = new WindowFitter(&window, QSize(897, 675));
        fitter->fit();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry(), window.geometry());
        const QSize tile(636, 427);
        QVERIFY(window.size() != tile);
        window.resize(tile);
        QTest::qWait(1500);
        QCOMPARE(window.size(), tile);
    }

    void narrowToolbarOffersTheRestInAMenu_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shown");
        QTest::newRow("wide enough: all, no menu") << 800 << 8;
        // Five buttons take 355 of the 389 pixels and leave 34 for the menu button; a sixth would
        // need 426.
        QTest::newRow("five fit beside the menu button") << 5 * 71 + 24 + 10 << 5;
        QTest::newRow("one fits") << 71 + 24 << 1;
    }
    void narrowToolbarOffersTheRestInAMenu() {
        QFETCH(int, width);
        QFETCH(int, shown);
        QWidget bar;
        auto* strip = new QHBoxLayout(&bar);
        strip->setContentsMargins(0, 0, 0, 0);
        strip->setSpacing(0);
        QList<QToolButton*> buttons;
        int clicked = -1;
        for (int i = 0; i < 8; ++i) {
            auto* b = new QToolButton(&bar);
            b->setText(QString::number(i));
            // The fixed width keeps the widths in the data rows exact, whatever the style or font.
            b->setFixedSize(71, 70);
            connect(b, &QToolButton::clicked, [&clicked, i] { clicked = i; });
            strip->addWidget(b);
            buttons << b;
        }
        strip->addStretch(1);
        auto* overflow = new ToolOverflow(&bar);
        bar.resize(width, 72);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.width(), width); // the buttons do not hold the bar wide

        int visible = 0;
        for (QToolButton* b : buttons) {
            if (!b->isVisible())
                continue;
            ++visible;
            QVERIFY(b->geometry().right() < width);
            // A hidden menu button counts as an empty rectangle, which intersects nothing.
            QVERIFY(!b->geometry().intersects(overflow->moreButton()->isVisible()
                                                  ? overflow->moreButton()->geometry()
                                                  : QRect()));
        }
        QCOMPARE(visible, shown);
        QCOMPARE(overflow->moreButton()->isVisible(), shown < 8);
        // Every hidden button is in the menu, in order, and its entry runs it.
        const QList<QAction*> entries = overflow->moreButton()->menu()->actions();
        // The menu must exist even when all eight buttons fit; it is then empty.
        QCOMPARE(entries.size(), 8 - shown);
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->text(), QString::number(shown + i));
            // Triggering an entry must reach the hidden button's own clicked signal, which stores
            // its index. With five shown, entry 0 must set 5.
            entries[i]->trigger();
            QCOMPARE(clicked, shown + i);
        }
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
