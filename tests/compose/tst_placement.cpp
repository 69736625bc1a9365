/*
 * Checks where a motto block is placed on the work area and which scroll positions bring it into
 * view. Tests that place a block put a FakeScreen behind the global screen service, fill in a
 * MottoSettings and call PlaceMottoBlock, which takes its work area from that service, so the fake
 * must be installed first. The scroll bar calculations are tested directly with plain numbers and
 * need no screen. Positions run down the columns: 0 to 2 are west, 3 to 5 middle and 6 to 8 east,
 * each from north to south.
 */
#include "compose/Placement.h"
#include "desktop/Screen.h"
#include "settings/MottoSettings.h"

#include <QTest>

using namespace velmora;

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and every data row. The fakes are locals of the test functions, so the
    // global pointer must not outlive them.
    void cleanup() { setScreenService(nullptr); }

    void placesBlock_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QSize>("block");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("xMargin");
        QTest::addColumn<int>("yMargin");
        QTest::addColumn<QPoint>("expected");

        const QRect bottomBar(0, 0, 1920, 1040);
        const QSize block(400, 120);
        // Every position on one work area: west/middle/east x north/middle/south.
        const int west = 10, middleX = (1920 - 400) / 2, east = 1920 - 400 - 10;
        // North, middle and south are 10, 460 and 910.
        const int north = 10, middleY = (1040 - 120) / 2, south = 1040 - 120 - 10;
        const QPoint grid[9] = {{west, north},    {west, middleY},    {west, south},
                                {middleX, north}, {middleX, middleY}, {middleX, south},
                                {east, north},    {east, middleY},    {east, south}};
        for (int p = 0; p < 9; ++p)
            QTest::addRow("position %d", p) << bottomBar << block << p << 10 << 10 << grid[p];

        QTest::newRow("south-east worked case")
            << bottomBar << block << 8 << 10 << 10 << QPoint(1510, 910);
        const QRect topBar(0, 40, 1920, 1040);
        // The work area's own offset counts: 40 + 1040 - 120 - 10 = 950.
        QTest::newRow("taskbar at top, south")
            << topBar << block << 5 << 10 << 10 << QPoint(760, 950);
        QTest::newRow("taskbar at top, north")
            << topBar << block << 3 << 10 << 10 << QPoint(760, 50);
        // An offset and an odd difference together: 60 + (1860 - 301) / 2 = 60 + 779 = 839.
        QTest::newRow("taskbar at left, middle")
            << QRect(60, 0, 1860, 1080) << QSize(301, 120) << 4 << 10 << 10 << QPoint(839, 480);
        // Outside 0..8: placed like north-east.
        for (int p : {9, 12, -1, -100})
            QTest::addRow("position %d", p)
                << bottomBar << block << p << 10 << 10 << QPoint(east, north);
        // Odd differences halve toward zero, negative ones included.
        QTest::newRow("odd difference")
            << QRect(0, 0, 1001, 1001) << QSize(400, 120) << 4 << 0 << 0 << QPoint(300, 440);
        // Integer division drops the fraction: -3 / 2 is -1 and -5 / 2 is -2. Halving by a shift
        // would round down to -2 and -3.
        QTest::newRow("block larger than area: -3/2 is -1")
            << QRect(0, 0, 100, 100) << QSize(103, 105) << 4 << 0 << 0 << QPoint(-1, -2);
        QTest::newRow("margins apply only at the edges")
            << bottomBar << block << 4 << 300 << 300 << QPoint(middleX, middleY);
    }

    void placesBlock() {
        QFETCH(QRect, work);
        QFETCH(QSize, block);
        QFETCH(int, position);
        QFETCH(int, xMargin);
        QFETCH(int, yMargin);
        QFETCH(QPoint, expected);

        // The screen is much larger than any work area used here, so a placement based on the
        // wrong rectangle gives a different point.
        FakeScreen fake(QRect(0, 0, 4000, 3000), work);
        setScreenService(&fake);
        MottoSettings s;
        s.MottoPosition = position;
        s.XMargin = xMargin;
        s.YMargin = yMargin;
        const MottoPlacement p = PlaceMottoBlock(block.width(), block.height(), s);
        QCOMPARE(QPoint(p.BlockLeft, p.BlockTop), expected);
    }

    void blockAsWideAsAllowedLandsAtTheMargin() {
        FakeScreen fake(QRect(0, 0, 1920, 1080), QRect(60, 0, 1860, 1080));
        setScreenService(&fake);
        MottoSettings s;
        s.XMargin = 25;
        for (int position : {0, 4, 8}) {
            s.MottoPosition = position;
            // The block fills the work area less both margins, so west, middle and east agree: 60
            // + 25, 60 + (1860 - 1810) / 2 and 60 + 1860 - 1810 - 25 are all 85.
            QCOMPARE(PlaceMottoBlock(1860 - 50, 10, s).BlockLeft, 60 + 25);
        }
    }

    void workAreaIsReadAtEveryCall() {
        FakeScreen fake(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
        setScreenService(&fake);
        MottoSettings s;
        s.MottoPosition = 8;
        s.XMargin = s.YMargin = 10;
        QCOMPARE(PlaceMottoBlock(400, 120, s).BlockTop, 910);
        // Changes the fake already installed, without setting the service again. A work area
        // remembered from the first call would give 910 once more instead of 1000 - 120 - 10 =
        // 870.
        fake.set(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1000));
        QCOMPARE(PlaceMottoBlock(400, 120, s).BlockTop, 870);
    }

    void scrollTargetsFollowRowAndColumn_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<int>("horizontal");
        const int S = int(ScrollTo::Start), M = int(ScrollTo::Middle), E = int(ScrollTo::End);
        // Each pair is vertical, then horizontal: the row is p % 3 and the column p / 3. Position
        // 5 is {E, M}, bottom of the middle column.
        const int table[][2] = {{S, S}, {M, S}, {E, S}, {S, M}, {M, M},
                                {E, M}, {S, E}, {M, E}, {E, E}};
        for (int p = 0; p < 9; ++p)
            QTest::addRow("position %d", p) << p << table[p][0] << table[p][1];
        // Positions outside 0 to 8 scroll to the top right, matching their placement as
        // north-east.
        QTest::newRow("position 9") << 9 << S << E;
        QTest::newRow("position -1") << -1 << S << E;
        QTest::newRow("position 12") << 12 << S << E;
    }

    void scrollTargetsFollowRowAndColumn() {
        QFETCH(int, position);
        QFETCH(int, vertical);
        QFETCH(int, horizontal);
        FakeScreen fake(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
        setScreenService(&fake);
        MottoSettings s;
        s.MottoPosition = position;
        const MottoPlacement p = PlaceMottoBlock(10, 10, s);
        QCOMPARE(int(p.vertical), vertical);
        QCOMPARE(int(p.horizontal), horizontal);
    }

    void scrollPositionsAreLimitedByTheView_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("expected");
        QTest::newRow("start") << int(ScrollTo::Start) << 1080 << 344 << 0;
        // Half of what the view cannot show: (1080 - 344) / 2 = 368. The end position is the full
        // 736.
        QTest::newRow("middle") << int(ScrollTo::Middle) << 1080 << 344 << 368;
        QTest::newRow("end set as range stops at largest")
            << int(ScrollTo::End) << 1080 << 344 << 736;
        QTest::newRow("middle odd") << int(ScrollTo::Middle) << 1920 << 897 << 511;
        // The difference is negative here, and the result stops at 0.
        QTest::newRow("view larger than canvas: middle")
            << int(ScrollTo::Middle) << 300 << 897 << 0;
        QTest::newRow("view larger than canvas: end") << int(ScrollTo::End) << 300 << 897 << 0;
    }

    void scrollPositionsAreLimitedByTheView() {
        QFETCH(int, where);
        QFETCH(int, range);
        QFETCH(int, client);
        QFETCH(int, expected);
        QCOMPARE(scrollBarPosition(ScrollTo(where), range, client), expected);
    }

    void scrollPositionsForBothBars() {
        MottoPlacement p;
        p.vertical = ScrollTo::Middle;
        p.horizontal = ScrollTo::End;
        // The horizontal bar gives x, 1920 - 897 = 1023, and the vertical bar gives y, (1080 -
        // 344) / 2 = 368. Different targets on the two axes reveal a swap.
        QCOMPARE(scrollPositions(p, QSize(1920, 1080), QSize(897, 344)), QPoint(1023, 368));
    }
};

// Runs without a GUI application, since the screen is faked and nothing is drawn.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
