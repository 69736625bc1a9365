/*
 * Draws mottoes in vertical columns on an in-memory image and compares the pixels with positions
 * worked out from font metrics. Expected sizes come from the small helpers cells, columnWidth and
 * blockSize, which repeat the layout rules separately from the drawing code. The tests share one
 * font and one set of seams, which supply the screen geometry and record the messages shown. Tests
 * that expect a drawn motto mostly hand the canvas and the returned block to verifyColumns, while
 * refused mottoes must leave the canvas exactly as it was.
 */
#include "compose/MottoDrawing.h"
#include "helpers/DrawingSeams.h"
#include "helpers/InkProbe.h"
#include "settings/MottoSettings.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

using namespace velmora;
using namespace inkprobe;

namespace {

// Serves both as the fill colour and as the reference for finding ink, so the text must be drawn
// in another colour; the tests use white.
const QRgb kBackground = qRgb(0, 0, 255);
const QSize kDesktop(1024, 768);
// 40 pixels shorter than the desktop, so middle and bottom positions show whether heights are
// reckoned from 728 or from 768.
const QRect kWork(0, 0, 1024, 728);
// The three messages are compared whole with those the seam recorded, so a change of a single
// character in the wording fails the tests.
const QString kTooMany = QStringLiteral("哎呀！座右铭文本行数超过设定的限制了！");
const QString kTooWide =
    QStringLiteral("哎呀！座右铭文本太宽了，请缩小字体、缩小左右边界或减少行数");
const QString kTooTall =
    QStringLiteral("哎呀！座右铭文本太高了，请缩小字体、缩小上下边界或手动断行");

// Both margins are 10, which is where the 10 in the expected positions comes from; sizeTests
// overrides them.
MottoSettings settingsFor(int position, int maxLines = 3) {
    MottoSettings s;
    s.MottoPosition = position;
    s.MaxMottoLines = maxLines;
    s.XMargin = 10;
    s.YMargin = 10;
    s.VerticalText = true;
    return s;
}

// Splits a line into characters, keeping a surrogate pair together: four UTF-16 units with one
// pair inside give three cells. A high surrogate at the very end has no partner and becomes a cell
// alone.
QStringList cells(const QString& line) {
    QStringList out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool pair = line[i].isHighSurrogate() && i + 1 < line.size();
        out << line.mid(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
    return out;
}

// The widest character sets the width, so narrower ones in the same column have room to be
// centred. An empty line gives 0.
int columnWidth(const QFontMetrics& fm, const QString& line) {
    int w = 0;
    for (const QString& c : cells(line))
        w = std::max(w, fm.horizontalAdvance(c));
    return w;
}

// Widths add up, while the height is that of the longest column: lines of six and two characters
// give six cell heights. No columns give 0 by 0.
QSize blockSize(const QFontMetrics& fm, const QStringList& columns) {
    int w = 0, h = 0;
    for (const QString& line : columns) {
        w += columnWidth(fm, line);
        h = std::max(h, int(cells(line).size()) * fm.height());
    }
    return QSize(w, h);
}

// Drawn ink may differ from the font's metrics by a pixel or two on each side.
bool near(int a, int b) {
    return std::abs(a - b) <= 2;
}

} // namespace

class TestDrawingVertical : public QObject {
    Q_OBJECT

    DrawingSeams m_seams{kDesktop, kWork};
    // Drawing and measuring must use the same font, or the expected cells would not match the ink.
    QFont m_font = kaiFont(40);

    // Every column where it belongs (first line rightmost, each as wide as its widest
    // character), every character in its own cell, centred, unclipped, nothing elsewhere.
    void verifyColumns(const QImage& canvas, const MottoDrawResult& r, const QStringList& columns) {
        // Measured for the canvas as paint device, so that its resolution counts as it does when
        // drawing.
        const QFontMetrics fm(m_font, &canvas);
        QCOMPARE(r.block.size(), blockSize(fm, columns));
        // Not QRect::right(), which is left + width - 1 and would shift each column by a pixel.
        int right = r.block.left() + r.block.width();
        for (const QString& line : columns) {
            const int w = columnWidth(fm, line);
            const int x = right - w;
            int y = r.block.top();
            for (const QString& c : cells(line)) {
                const QRect cell(x, y, w, fm.height());
                const int adv = fm.horizontalAdvance(c);
                // The glyph's rectangle is relative to the baseline, so the ascent brings it down
                // into the cell. Half the spare width centres it: in a column 40 wide, a character
                // advancing 20 starts 10 further right.
                const QRect expected =
                    fm.tightBoundingRect(c).translated(x + (w - adv) / 2, y + fm.ascent());
                const QRect ink = inkBounds(canvas, cell, kBackground);
                const QString what =
                    QStringLiteral("%1 in %2: ink (%3,%4 %5x%6), glyph (%7,%8 %9x%10)")
                        .arg(c, line)
                        .arg(ink.x())
                        .arg(ink.y())
                        .arg(ink.width())
                        .arg(ink.height())
                        .arg(expected.x())
                        .arg(expected.y())
                        .arg(expected.width())
                        .arg(expected.height());
                // A blank draws nothing (GDI gives blanks a 1x1 box, not an empty one).
                if (expected.isEmpty() || c.trimmed().isEmpty()) {
                    QVERIFY2(ink.isNull(), qPrintable(what));
                } else {
                    // Left and right edges as the glyph's, so nothing is clipped; the font's
                    // vertical bounds are looser than the ink.
                    QVERIFY2(!ink.isNull(), qPrintable(what));
                    QVERIFY2(near(ink.left(), expected.left()) &&
                                 near(ink.right(), expected.right()) &&
                                 ink.top() >= expected.top() - 2 &&
                                 ink.bottom() <= expected.bottom() + 2,
                             qPrintable(what));
                }
                y += fm.height();
            }
            // The next column ends where this one starts, with no gap between them.
            right = x;
        }
        // Once all widths are taken off, the last column must start exactly at the block's left
        // edge.
        QCOMPARE(right, r.block.left());
        QCOMPARE(inkOutside(canvas, r.block, kBackground), 0);
    }

public:
    // Windows: the tier's own platform, whose fonts are GDI's (offscreen there has none).
    static void initMain() {
#ifndef Q_OS_WIN
        // Qt Test calls initMain before it creates the application object, which is when the
        // platform plugin is chosen; setting this later would have no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }

private slots:
    void initTestCase() {
        // QFontInfo tells which font was really matched, while QFont would only repeat the name
        // asked for. A substitute font would make the later pixel checks meaningless.
        QVERIFY2(QFontInfo(m_font).family() == QStringLiteral("AR PL UKai CN"),
                 "fonts-arphic-ukai must be installed");
    }

    // Qt Test runs init and cleanup around each data row, and cleanup also after a failed check,
    // so the seams never stay installed between rows.
    void init() {
        m_seams.install();
    }
    void cleanup() {
        m_seams.remove();
    }

    void drawsColumnsRightToLeft() {
        const QStringList lines{QStringLiteral("淡泊以明志，"), QStringLiteral("宁静以致远。")};
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        const MottoDrawResult r =
            DrawVerticalMotto(canvas, lines, m_font, Qt::white, settingsFor(6));
        QVERIFY(r.placed);
        QVERIFY(m_seams.messages.shown.isEmpty());
        // Full-width text: two equal columns, six cells each.
        const int w = columnWidth(fm, lines[0]);
        QCOMPARE(columnWidth(fm, lines[1]), w);
        // Position 6 is the top right corner. If w were 40, the block would start at 1024 - 80 -
        // 10 = 934 and end 10 pixels from the edge.
        QCOMPARE(r.block, QRect(1024 - 2 * w - 10, 10, 2 * w, 6 * fm.height()));
        QCOMPARE(r.placement.horizontal, ScrollTo::End);
        verifyColumns(canvas, r, lines);
    }

    // Pairs raw editor text with the columns it should give. Where tooMany is true the column list
    // is empty and is not looked at.
    void choosesTheColumnLines_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tooMany");
        QTest::addColumn<QStringList>("columns"); // in line order, trimmed

        const QString a = QStringLiteral("一"), b = QStringLiteral("二二"),
                      c = QStringLiteral("三三三"), d = QStringLiteral("四");
        const QString abc = a + "\n" + b + "\n" + c;
        QTest::newRow("four lines, three allowed") << 3 << abc + "\n" + d << true << QStringList{};
        QTest::newRow("three lines and a break") << 3 << abc + "\n"
                                                 << false << QStringList{a, b, c};
        // One closing break adds no line, but a second leaves an empty fourth line, which is over
        // the limit of three.
        QTest::newRow("three lines and two breaks") << 3 << abc + "\n\n" << true << QStringList{};
        QTest::newRow("two breaks, four allowed: C B A from the left")
            << 4 << abc + "\n\n"
            << false << QStringList{a, b, c};
        QTest::newRow("exactly the limit") << 3 << abc << false << QStringList{a, b, c};
        QTest::newRow("line of spaces ends the motto")
            << 3 << QStringLiteral("淡泊\n   \n宁静") << false
            << QStringList{QStringLiteral("淡泊")};
        QTest::newRow("empty line ends the motto")
            << 3 << a + "\n\n" + c << false << QStringList{a};
        // Counts three lines against a limit of two, though only the first would be drawn: the
        // limit is tested on the whole text, not on what precedes the blank line.
        QTest::newRow("empty lines still count against the limit")
            << 2 << a + "\n\n" + c << true << QStringList{};
        // The control character \x01 is trimmed from the front of the second line like the blanks
        // and tabs.
        QTest::newRow("blanks and tabs trimmed")
            << 3 << QStringLiteral(" \t淡泊\t \n\x01宁静 ") << false
            << QStringList{QStringLiteral("淡泊"), QStringLiteral("宁静")};
        // U+3000 is not trimmed at either end, so this column has five cells, three of them
        // without ink.
        QTest::newRow("ideographic spaces take cells")
            << 3 << QStringLiteral("\u3000淡\u3000泊\u3000") << false
            << QStringList{QStringLiteral("\u3000淡\u3000泊\u3000")};
        QTest::newRow("empty editor") << 3 << "" << false << QStringList{};
        // An empty text has no lines to count, so even a limit of 0 accepts it, while the single
        // line of the next row exceeds it.
        QTest::newRow("empty editor, limit 0") << 0 << "" << false << QStringList{};
        QTest::newRow("one line, limit 0") << 0 << a << true << QStringList{};
    }

    void choosesTheColumnLines() {
        QFETCH(int, maxLines);
        QFETCH(QString, text);
        QFETCH(bool, tooMany);
        QFETCH(QStringList, columns);

        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QImage before = canvas;
        // Goes through editorLines and drawMotto instead of calling DrawVerticalMotto directly, so
        // splitting, trimming and the line limit are tested along with the drawing.
        const MottoDrawResult r =
            drawMotto(canvas, editorLines(text), m_font, Qt::white, settingsFor(0, maxLines));
        if (tooMany) {
            QCOMPARE(m_seams.messages.shown, QStringList{kTooMany});
            QVERIFY(!r.placed);
            QCOMPARE(canvas, before);
            return;
        }
        QVERIFY(m_seams.messages.shown.isEmpty());
        QVERIFY(r.placed);
        QCOMPARE(r.block.topLeft(), QPoint(10, 10));
        verifyColumns(canvas, r, columns);
        // An empty motto still counts as placed, but it must not change a pixel.
        if (columns.isEmpty())
            QCOMPARE(canvas, before);
    }

    // The extras are added to a work area that fits the block exactly, so -1 is the smallest
    // possible overflow.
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
        const QSize block = blockSize(QFontMetrics(m_font, &canvas), lines);
        MottoSettings s = settingsFor(8);
        s.XMargin = 7;
        s.YMargin = 5;
        // The work area is the block plus both margins: 2 x 7 = 14 across and 2 x 5 = 10 down. The
        // margins differ so that mixing them up would fail.
        m_seams.screen.set(
            QRect(QPoint(0, 0), kDesktop),
            QRect(0, 0, block.width() + 14 + extraWidth, block.height() + 10 + extraHeight));
        const QImage before = canvas;

        const MottoDrawResult r = DrawVerticalMotto(canvas, lines, m_font, Qt::white, s);
        QCOMPARE(m_seams.messages.shown, expectedMessages);
        QCOMPARE(r.placed, expectedMessages.isEmpty());
        if (r.placed)
            verifyColumns(canvas, r, lines);
        else
            QCOMPARE(canvas, before);
    }

    // U+20000 takes two UTF-16 units, so the string's size is 4 but the column has three cells.
    // The middle cell need only hold some ink, so the shape of that glyph does not matter.
    void supplementaryCharacterIsOneCell() {
        const QString line = QStringLiteral("淡\U00020000泊");
        QCOMPARE(line.size(), 4);
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        const MottoDrawResult r =
            DrawVerticalMotto(canvas, {line}, m_font, Qt::white, settingsFor(0));
        QVERIFY(r.placed);
        QCOMPARE(r.block.height(), 3 * fm.height());
        QCOMPARE(r.block.width(), columnWidth(fm, line));
        const QRect middle(r.block.left(), r.block.top() + fm.height(), r.block.width(),
                           fm.height());
        QVERIFY(!inkBounds(canvas, middle, kBackground).isNull());
        QCOMPARE(inkOutside(canvas, r.block, kBackground), 0);
    }

    void mixedWidthsEachTakeTheirOwnColumn_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("narrow leftmost") << QStringList{QStringLiteral("淡泊以"), "abc"};
        QTest::newRow("wide leftmost") << QStringList{"abc", QStringLiteral("淡泊以")};
        QTest::newRow("three widths") << QStringList{"il", QStringLiteral("淡泊"), "WM"};
    }

    void mixedWidthsEachTakeTheirOwnColumn() {
        QFETCH(QStringList, lines);
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QFontMetrics fm(m_font, &canvas);
        // With equal widths the row would prove nothing, since a single shared column width would
        // pass too.
        QVERIFY(columnWidth(fm, lines[0]) != columnWidth(fm, lines[1]));
        const MottoDrawResult r =
            DrawVerticalMotto(canvas, lines, m_font, Qt::white, settingsFor(4));
        QVERIFY(r.placed);
        verifyColumns(canvas, r, lines);
    }

    void placedBlockFollowsThePosition_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("column"); // 0 west, 1 middle, 2 east
        QTest::addColumn<int>("row");
        // Positions run down each column before moving right: 5 gives column 1 and row 2, the
        // bottom middle.
        for (int p = 0; p < 9; ++p)
            QTest::addRow("position %d", p) << p << p / 3 << p % 3;
        // Values outside 0 to 8 are expected in the top right corner, the same place as position
        // 6.
        QTest::newRow("position 9") << 9 << 2 << 0;
        QTest::newRow("position -1") << -1 << 2 << 0;
    }

    void placedBlockFollowsThePosition() {
        QFETCH(int, position);
        QFETCH(int, column);
        QFETCH(int, row);
        const QStringList lines{QStringLiteral("淡泊以明志，"), QStringLiteral("宁静")};
        QImage canvas = filledCanvas(kDesktop, kBackground);
        const QSize b = blockSize(QFontMetrics(m_font, &canvas), lines);
        // Horizontal places are reckoned from the full 1024 width, vertical ones from the work
        // area's 728.
        const int xs[] = {10, (1024 - b.width()) / 2, 1024 - b.width() - 10};
        const int ys[] = {10, (728 - b.height()) / 2, 728 - b.height() - 10};
        const MottoDrawResult r =
            DrawVerticalMotto(canvas, lines, m_font, Qt::white, settingsFor(position));
        QCOMPARE(r.block.topLeft(), QPoint(xs[column], ys[row]));
        verifyColumns(canvas, r, lines);
    }
};

// Measuring and drawing text needs a GUI application object, which this macro creates.
QTEST_MAIN(TestDrawingVertical)
#include "tst_drawing_vertical.moc"
