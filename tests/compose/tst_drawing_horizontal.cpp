/*
 * Draws mottos with a real font on a plain blue canvas and checks where the text block lands,
 * which lines it holds, and what is reported when it does not fit. Expected sizes come from
 * QFontMetrics on the same font and canvas, so no glyph size is written down. The screen and the
 * message output are replaced by seams installed around the tests, which lets a test choose the
 * work area and read the messages. Ink, meaning pixels that differ from the background, then shows
 * whether the drawing agrees with the returned block.
 */
#include "compose/MottoDrawing.h"
#include "helpers/DrawingSeams.h"
#include "helpers/InkProbe.h"
#include "settings/MottoSettings.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMap>
#include <QTest>

using namespace velmora;
using namespace inkprobe;

namespace {

// Pure blue has no red or green, so blending red text over it must leave green at zero.
const QRgb kBackground = qRgb(0, 0, 255);
const QSize kDesktop(1024, 768);
// 40 rows shorter than the desktop, so a block placed by the desktop instead would sit 20 rows too
// low in the middle and 40 too low in the south.
const QRect kWork(0, 0, 1024, 728);
// The messages are compared as whole texts, so a change of wording in the program must be repeated
// here.
const QString kTooWide =
    QStringLiteral("哎呀！座右铭文本太宽了，请缩小字体、缩小左右边界或手动断行");
const QString kTooTall =
    QStringLiteral("哎呀！座右铭文本太高了，请缩小字体、缩小上下边界或减少行数");

// Both margins are 10, which the expected coordinates in the tests below count on. Fields not set
// here keep their defaults.
MottoSettings settingsFor(int position, int maxLines = 3) {
    MottoSettings s;
    s.MottoPosition = position;
    s.MaxMottoLines = maxLines;
    s.XMargin = 10;
    s.YMargin = 10;
    return s;
}

} // namespace

class TestDrawingHorizontal : public QObject {
    Q_OBJECT

    DrawingSeams m_seams{kDesktop, kWork};
    // Building a font needs the GUI application, which QTEST_MAIN creates before it constructs
    // this object.
    QFont m_font = kaiFont(40);

public:
    // Windows: the tier's own platform, whose fonts are GDI's (offscreen there has none).
    static void initMain() {
#ifndef Q_OS_WIN
        // Qt picks its platform plugin when the application object is made. Qt Test calls initMain
        // before that, so the variable is still in time.
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }

private slots:
    // Qt silently substitutes another font for a missing one. QFontInfo names the font really
    // used, and a failure here stops the run before the other tests measure the wrong glyphs.
    void initTestCase() {
        QVERIFY2(QFontInfo(m_font).family() == QStringLiteral("AR PL UKai CN"),
                 "fonts-arphic-ukai must be installed");
    }

    // Qt Test calls init and cleanup around every data row, and cleanup also after a failed one,
    // so the seams do not stay installed.
    void init() {
        m_seams.install();
    }
    void cleanup() {
        m_seams.remove();
    }

    // Positions 0 to 8 run down the columns: west, centre, east, with north, middle and south in
    // each. West lines are flush left except those starting with an em dash, a hyphen-minus or a
    // full-width hyphen, which are centred in the block.
    void alignsLinesByColumn_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("aligns"); // L, C or R per line
        QTest::addColumn<QString>("place");  // where the block sits in the work area

        const QString first = QStringLiteral("淡泊以明志，");
        QTest::newRow("west: attribution with em dashes centred")
            << 0 << QStringList{first, QStringLiteral("宁静以致远。"), QStringLiteral("——诸葛亮")}
            << "LLC"
            << "west north";
        QTest::newRow("west: hyphen-minus centred") << 1 << QStringList{first, "-诸葛亮"} << "LC"
                                                    << "west middle";
        QTest::newRow("west: full-width hyphen centred")
            << 2 << QStringList{first, QStringLiteral("－诸葛亮")} << "LC"
            << "west south";
        QTest::newRow("west: dash not first stays left")
            << 0 << QStringList{first, QStringLiteral("诸葛亮——")} << "LL"
            << "west north";
        QTest::newRow("west: en dash is not one of them")
            << 0 << QStringList{first, QStringLiteral("–诸葛亮")} << "LL"
            << "west north";
        const char* rowNames[] = {"north", "middle", "south"};
        for (int p : {3, 4, 5})
            QTest::addRow("middle %d", p)
                << p << QStringList{first, QStringLiteral("宁静"), QStringLiteral("—诸葛亮")}
                << "CCC" << QStringLiteral("centre %1").arg(rowNames[p - 3]);
        // The short line comes first, so flush right differs visibly from flush left on the first
        // line already.
        for (int p : {6, 7, 8})
            QTest::addRow("east %d", p)
                << p << QStringList{QStringLiteral("宁静"), first, QStringLiteral("—诸葛亮")}
                << "RRR" << QStringLiteral("east %1").arg(rowNames[p - 6]);
        // Values outside 0 to 8 put the block in the north-east, but its lines stay flush left,
        // unlike position 6.
        for (int p : {9, 12, -1})
            QTest::addRow("position %d: north-east, flush left", p)
                << p << QStringList{QStringLiteral("宁静"), first, QStringLiteral("—诸葛亮")}
                << "LLL"
                << "east north";
    }

    void alignsLinesByColumn() {
        QFETCH(int, position);
        QFETCH(QStringList, lines);
        QFETCH(QString, aligns);
        QFETCH(QString, place);

        QImage canvas = filledCanvas(kDesktop, kBackground);
        // The canvas is passed as the paint device so that the metrics use its resolution, as
        // drawing on it does.
        const QFontMetrics fm(m_font, &canvas);
        int blockWidth = 0;
        for (const QString& s : lines)
            blockWidth = std::max(blockWidth, fm.horizontalAdvance(s));
        const int h = fm.height();
        // The block is as wide as its widest line and one font height per line tall.
        const QSize block(blockWidth, h * int(lines.size()));

        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, lines, m_font, Qt::white, settingsFor(position));
        QVERIFY(r.placed);
        QVERIFY(m_seams.messages.shown.isEmpty());
        // The 1024 x 728 work area with margins of 10.
        const int w = block.width(), hb = block.height();
        // Right-hand places count back from the far margin: 1024 - 10 = 1014 and 728 - 10 = 718.
        // In the middle the equal margins cancel out.
        const QMap<QString, int> left{{"west", 10}, {"centre", (1024 - w) / 2}, {"east", 1014 - w}};
        const QMap<QString, int> top{
            {"north", 10}, {"middle", (728 - hb) / 2}, {"south", 718 - hb}};
        const QStringList where = place.split(u' ');
        QCOMPARE(r.block, QRect(QPoint(left.value(where[0]), top.value(where[1])), block));

        // Checks the lines one by one, each in its own horizontal band, so ink from a neighbouring
        // line is not taken for this one's.
        for (int i = 0; i < lines.size(); ++i) {
            const int adv = fm.horizontalAdvance(lines[i]);
            const QRect band(r.block.left(), r.block.top() + i * h, blockWidth, h);
            const int x0 = aligns[i] == u'L'   ? band.left()
                           : aligns[i] == u'C' ? band.left() + (blockWidth - adv) / 2
                                               : band.left() + blockWidth - adv;
            const QRect ink = inkBounds(canvas, band, kBackground);
            QVERIFY2(!ink.isNull(), qPrintable(lines[i]));
            // The glyphs lie within the line's own advance at its aligned place (one pixel of
            // smoothing either side).
            QVERIFY2(ink.left() >= x0 - 1 && ink.right() <= x0 + adv,
                     qPrintable(QStringLiteral("%1: ink %2..%3, expected within %4..%5")
                                    .arg(lines[i])
                                    .arg(ink.left())
                                    .arg(ink.right())
                                    .arg(x0)
                                    .arg(x0 + adv - 1)));
        }
        // The bands only show what lies inside the block, so stray ink elsewhere is counted
        // separately.
        QCOMPARE(inkOutside(canvas, r.block, kBackground), 0);
    }

    void eastLinesEndAtTheMargin() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, {QStringLiteral("淡泊以明志，"), QStringLiteral("宁静")},
                                m_font, Qt::white, settingsFor(7));
        // QRect::right() is the last column, 1023, so the edge past it is 1024 and the block must
        // end at 1014.
        QCOMPARE(r.block.left() + r.block.width(), kWork.right() + 1 - 10);
        // The placement also tells the scrolling side where the block is: position 7 is east and
        // middle.
        QCOMPARE(r.placement.horizontal, ScrollTo::End);
        QCOMPARE(r.placement.vertical, ScrollTo::Middle);
    }

    // Lines are taken from the top until the limit or the first empty line. A line of spaces is
    // not empty, and nothing is trimmed, so outer spaces add to the width.
    void choosesTheMottoLines_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("measured");

        const QStringList five{QStringLiteral("一"), QStringLiteral("二二"),
                               QStringLiteral("三三三"), QStringLiteral("四四四四"),
                               QStringLiteral("五五五五五")};
        // The lines grow longer, so the block would come out too wide if the fourth or fifth were
        // still measured.
        QTest::newRow("five lines, three allowed") << 3 << five << five.mid(0, 3);
        QTest::newRow("second line empty")
            << 3 << QStringList{QStringLiteral("淡泊"), "", QStringLiteral("宁静以致远")}
            << QStringList{QStringLiteral("淡泊")};
        QTest::newRow("a line of spaces counts")
            << 3 << QStringList{QStringLiteral("淡泊"), "   ", QStringLiteral("宁静")}
            << QStringList{QStringLiteral("淡泊"), "   ", QStringLiteral("宁静")};
        QTest::newRow("untrimmed") << 3 << QStringList{QStringLiteral("  淡泊  ")}
                                   << QStringList{QStringLiteral("  淡泊  ")};
        QTest::newRow("empty editor") << 3 << QStringList{""} << QStringList{};
        QTest::newRow("no lines at all") << 3 << QStringList{} << QStringList{};
        // A limit of zero or less selects no line, which counts as a placed but empty block and
        // not as an error.
        QTest::newRow("limit 0") << 0 << five << QStringList{};
        QTest::newRow("negative limit") << -2 << five << QStringList{};
    }

    void choosesTheMottoLines() {
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, measured);

        QImage canvas = filledCanvas(kDesktop, kBackground);
        // The copy shares its pixels until the drawing changes the canvas, which detaches it and
        // leaves this one as it was.
        const QImage before = canvas;
        const QFontMetrics fm(m_font, &canvas);
        int width = 0;
        for (const QString& s : measured)
            width = std::max(width, fm.horizontalAdvance(s));
        const QSize block(width, fm.height() * int(measured.size()));

        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, lines, m_font, Qt::white, settingsFor(0, maxLines));
        QVERIFY(r.placed);
        QVERIFY(m_seams.messages.shown.isEmpty());
        // With nothing selected the expected block is 0 x 0, still at the margin corner 10,10.
        QCOMPARE(r.block, QRect(QPoint(10, 10), block));
        QCOMPARE(inkOutside(canvas, r.block, kBackground), 0);
        if (measured.isEmpty())
            QCOMPARE(canvas, before);
        else
            QVERIFY(canvas != before);
    }

    // The extra is added to a work area that fits the text exactly, so 0 must pass and -1 must be
    // refused.
    void sizeTests_data() {
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<int>("extraHeight");
        QTest::addColumn<QStringList>("expectedMessages");
        QTest::newRow("exactly as wide and tall as allowed") << 0 << 0 << QStringList{};
        QTest::newRow("one pixel too wide") << -1 << 0 << QStringList{kTooWide};
        QTest::newRow("one pixel too tall") << 0 << -1 << QStringList{kTooTall};
        QTest::newRow("both: width is tested first") << -1 << -1 << QStringList{kTooWide};
    }

    void sizeTests() {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        QFETCH(QStringList, expectedMessages);

        const QStringList lines{QStringLiteral("淡泊以明志，"), QStringLiteral("宁静")};
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        MottoSettings s = settingsFor(8);
        // Two different margins, so that mixing up the horizontal and the vertical one changes the
        // result.
        s.XMargin = 7;
        s.YMargin = 5;
        // Widest line plus two margins of 7, two line heights plus two margins of 5, so the limits
        // follow the font instead of fixed numbers.
        const QRect work(0, 0, fm.horizontalAdvance(lines[0]) + 2 * 7 + extraWidth,
                         2 * fm.height() + 2 * 5 + extraHeight);
        m_seams.screen.set(QRect(QPoint(0, 0), kDesktop), work);
        const QImage before = canvas;

        const MottoDrawResult r = DrawHorizontalMotto(canvas, lines, m_font, Qt::white, s);
        QCOMPARE(m_seams.messages.shown, expectedMessages);
        // A refused motto gives exactly one message, even when both sizes are exceeded.
        QCOMPARE(r.placed, expectedMessages.isEmpty());
        if (r.placed) {
            // In an exact fit the south-east block of position 8 has no room to move, so its
            // corner is at the left and top margins.
            QCOMPARE(r.block.topLeft(), QPoint(7, 5));
            QVERIFY(canvas != before);
        } else {
            // The size is tested before any painting, so a refusal leaves the canvas as it was.
            QCOMPARE(canvas, before);
        }
    }

    void hugeMarginsDoNotWrapAround() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        MottoSettings s = settingsFor(0);
        // Doubled it is 2147483648, one more than the largest 32-bit int. A sum that wrapped to a
        // negative number could look like a text that fits.
        s.XMargin = 0x40000000; // twice this overflows 32 bits
        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, {QStringLiteral("淡")}, m_font, Qt::white, s);
        QVERIFY(!r.placed);
        QCOMPARE(m_seams.messages.shown, QStringList{kTooWide});
    }

    void drawsInTheFontColourOnATransparentBackground() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QColor red(255, 0, 0);
        const MottoDrawResult r = DrawHorizontalMotto(canvas, {QStringLiteral("淡泊以明志")},
                                                      m_font, red, settingsFor(4));
        QVERIFY(r.placed);
        int solid = 0, untouched = 0, touched = 0;
        // bottom() and right() are the last row and column inside the block, hence the inclusive
        // comparison.
        for (int y = r.block.top(); y <= r.block.bottom(); ++y)
            for (int x = r.block.left(); x <= r.block.right(); ++x) {
                const QRgb px = canvas.pixel(x, y);
                QCOMPARE(qGreen(px), 0); // only red blended over blue
                solid += px == red.rgb();
                untouched += px == kBackground;
                touched += px != kBackground;
            }
        // At least one pixel must be fully covered, so the text really has the asked colour and
        // not just a tint of it.
        QVERIFY(solid > 0);
        QVERIFY(touched > 0);
        // Between the strokes the wallpaper shows through.
        QVERIFY(untouched > touched);
        // An opaque text background would have coloured the block's corner, which no glyph
        // reaches.
        QCOMPARE(canvas.pixel(r.block.topLeft()), kBackground);
    }

    void ampersandIsAMnemonicWhenDrawnButTextWhenMeasured() {
        const QString line = QStringLiteral("淡&&泊");
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, {line}, m_font, Qt::white, settingsFor(6));
        // The width is that of the raw text, with both ampersands counted.
        QCOMPARE(r.block.width(), fm.horizontalAdvance(line));
        // Right-aligned: only "淡&泊" is drawn, so the ink starts one "&" in.
        const int drawn = fm.horizontalAdvance(QStringLiteral("淡&泊"));
        const QRect ink = inkBounds(canvas, r.block, kBackground);
        QVERIFY(!ink.isNull());
        // The drawn text ends at the block's right edge, so it starts its own width before that.
        // One more pixel is allowed for smoothing.
        QVERIFY2(ink.left() >= r.block.right() + 1 - drawn - 1,
                 qPrintable(QString::number(ink.left())));
        QVERIFY(ink.right() <= r.block.right());
    }

    void drawsOverWhatIsThere() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const MottoSettings s = settingsFor(0);
        // A white horizontal stroke first, then a red upright one at the same place: they only
        // cross, so the white ends must survive unless the block is cleared before drawing.
        DrawHorizontalMotto(canvas, {QStringLiteral("一")}, m_font, Qt::white, s);
        const QImage once = canvas;
        DrawHorizontalMotto(canvas, {QStringLiteral("丨")}, m_font, Qt::red, s);
        // The second motto lies over the first: some of the first's white is still there.
        const QRect ink = inkBounds(once, QRect(0, 0, 200, 200), kBackground);
        bool whiteLeft = false;
        for (int y = ink.top(); y <= ink.bottom() && !whiteLeft; ++y)
            for (int x = ink.left(); x <= ink.right() && !whiteLeft; ++x)
                whiteLeft = canvas.pixel(x, y) == qRgb(255, 255, 255);
        QVERIFY(whiteLeft);
        // Without this the test would also pass if the second call drew nothing.
        QVERIFY(canvas != once);
    }

    void drawMottoTakesTheVerticalBranch() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        // Two lines against a limit of one tells the branches apart: vertical text refuses them
        // with a message, horizontal text draws the first line only.
        MottoSettings s = settingsFor(0, 1);
        s.VerticalText = true;
        const QStringList lines{QStringLiteral("淡泊"), QStringLiteral("宁静")};
        QVERIFY(!drawMotto(canvas, lines, m_font, Qt::white, s).placed);
        QCOMPARE(m_seams.messages.shown,
                 QStringList{QStringLiteral("哎呀！座右铭文本行数超过设定的限制了！")});

        s.VerticalText = false;
        // The list keeps the message from the first call, so it is emptied before the second one
        // is judged.
        m_seams.messages.shown.clear();
        const MottoDrawResult r = drawMotto(canvas, lines, m_font, Qt::white, s);
        QVERIFY(r.placed);
        QVERIFY(m_seams.messages.shown.isEmpty());
        QCOMPARE(r.block.height(), QFontMetrics(m_font, &canvas).height()); // one line, horizontal
    }

    void editorLinesSplitAtEachBreak() {
        // The result has one entry more than there are breaks: an empty text gives one empty line,
        // and a final break gives an empty last line.
        QCOMPARE(editorLines(""), QStringList{""});
        QCOMPARE(editorLines("a\nb\n"), (QStringList{"a", "b", ""}));
        QCOMPARE(editorLines("a\n\nb"), (QStringList{"a", "", "b"}));
    }

    void longLinesAreCutAt4096() {
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        MottoSettings s = settingsFor(0);
        s.XMargin = 0;
        // A work area far wider than the canvas keeps the width test from refusing the line, so
        // the cut itself can be seen in the block.
        m_seams.screen.set(QRect(QPoint(0, 0), kDesktop), QRect(0, 0, 1000000, 728));
        const MottoDrawResult r =
            DrawHorizontalMotto(canvas, {QString(5000, u'i')}, m_font, Qt::white, s);
        // Makes sure the full text measures wider than the cut one. Otherwise the next comparison
        // could not tell whether the line was cut.
        QVERIFY(fm.horizontalAdvance(QString(5000, u'i')) >
                fm.horizontalAdvance(QString(4096, u'i')));
        QCOMPARE(r.block.width(), fm.horizontalAdvance(QString(4096, u'i')));
    }
};

// Fonts need a GUI application, so the variant without one would not do here.
QTEST_MAIN(TestDrawingHorizontal)
#include "tst_drawing_horizontal.moc"
