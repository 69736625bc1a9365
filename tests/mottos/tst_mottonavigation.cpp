/*
 * Checks which lines ReadMottoText picks from a motto file's content, given a 1-based line number,
 * a line limit and a direction. Small builders make the contents, reads_data pairs them with a
 * start position and the expected answer, and reads runs once for each row. Two further slots
 * cover empty content, where the result flags differ, and repeated stepping, where each result
 * feeds the next call.
 */
#include "mottos/MottoNavigation.h"

#include <QTest>
#include <climits>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

const QStringList example{"A1", "A2", "", "B1", "B2", "", "C1", "C2"};
const QStringList longBlock{"A1", "A2", "A3", "A4", "", "B1"};

// 'A1', 'A2', then `gap` blank lines, then 'B1'.
QStringList withGap(int gap) {
    QStringList lines{"A1", "A2"};
    for (int i = 0; i < gap; ++i)
        lines << QString();
    lines << "B1";
    return lines;
}

// Eight two-line mottos, M1a/M1b to M8a/M8b, separated by single blank lines.
QStringList eightMottos() {
    QStringList lines;
    for (int m = 1; m <= 8; ++m) {
        if (m > 1)
            lines << QString();
        lines << u"M%1a"_s.arg(m) << u"M%1b"_s.arg(m);
    }
    return lines;
}

// `lead` blank lines, then 'X1', 'X2', then `trail` blank lines.
QStringList leadingBlanks(int lead, int trail = 0) {
    // X1 lands on line lead + 1. The leading lines hold a space instead of being empty, so the
    // rows also need whitespace to count as blank.
    QStringList lines;
    for (int i = 0; i < lead; ++i)
        lines << u" "_s;
    lines << u"X1"_s << u"X2"_s;
    for (int i = 0; i < trail; ++i)
        lines << QString();
    return lines;
}

} // namespace

class TestMottoNavigation : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void emptyContentChangesNothing();
    void eleventhBlankLineIsNeverReached();
};

void TestMottoNavigation::reads_data() {
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("maxLines");
    // 1 moves to the next motto, -1 to the previous one, and 0 reads at the line itself.
    QTest::addColumn<int>("direct");
    QTest::addColumn<QStringList>("shown");
    // The first line shown, or the starting line unchanged when nothing is shown.
    QTest::addColumn<int>("number");

    const QStringList a{"A1", "A2"}, b{"B1", "B2"}, c{"C1", "C2"};
    QTest::newRow("example: start") << example << 1 << 3 << 0 << a << 1;
    QTest::newRow("example: next from A") << example << 1 << 3 << 1 << b << 4;
    QTest::newRow("example: next from B") << example << 4 << 3 << 1 << c << 7;
    QTest::newRow("example: next wraps") << example << 7 << 3 << 1 << a << 1;
    QTest::newRow("example: previous at top") << example << 1 << 3 << -1 << a << 1;
    QTest::newRow("example: previous from C") << example << 7 << 3 << -1 << b << 4;
    QTest::newRow("example: previous from B") << example << 4 << 3 << -1 << a << 1;
    QTest::newRow("example: mid-block") << example << 5 << 3 << 0 << QStringList{"B2"} << 5;
    QTest::newRow("example: previous mid-block") << example << 5 << 3 << -1 << b << 4;
    QTest::newRow("example: next mid-block") << example << 5 << 3 << 1 << c << 7;
    QTest::newRow("example: blank line moves on") << example << 3 << 3 << 0 << b << 4;
    QTest::newRow("other Direct acts as 0") << example << 4 << 3 << 7 << b << 4;

    QTest::newRow("long block: first piece")
        << longBlock << 1 << 3 << 0 << QStringList{"A1", "A2", "A3"} << 1;
    QTest::newRow("long block: next piece") << longBlock << 1 << 3 << 1 << QStringList{"A4"} << 4;
    QTest::newRow("long block: next block") << longBlock << 4 << 3 << 1 << QStringList{"B1"} << 6;
    QTest::newRow("long block: previous takes its end")
        << longBlock << 6 << 3 << -1 << QStringList{"A2", "A3", "A4"} << 2;
    QTest::newRow("long block: previous to its start")
        << longBlock << 2 << 3 << -1 << QStringList{"A1", "A2", "A3"} << 1;

    // Next crosses at most ten blank lines, previous at most nine.
    for (int g : {9, 10}) {
        QTest::addRow("gap %d: next", g) << withGap(g) << 1 << 3 << 1 << QStringList{"B1"} << g + 3;
    }
    QTest::newRow("gap 11: next finds nothing") << withGap(11) << 1 << 3 << 1 << QStringList{} << 1;
    QTest::newRow("gap 9: previous") << withGap(9) << 12 << 3 << -1 << a << 1;
    // Where the gap is too wide, previous shows its own motto again, while next shows nothing.
    for (int g : {10, 11}) {
        QTest::addRow("gap %d: previous stays", g)
            << withGap(g) << g + 3 << 3 << -1 << QStringList{"B1"} << g + 3;
    }

    QTest::newRow("max 20: previous goes to top")
        << eightMottos() << 10 << 20 << -1 << QStringList{"M1a", "M1b"} << 1;
    QTest::newRow("max 3: previous goes one motto back")
        << eightMottos() << 10 << 3 << -1 << QStringList{"M3a", "M3b"} << 7;
    QTest::newRow("max 20: next") << eightMottos() << 10 << 20 << 1 << QStringList{"M5a", "M5b"}
                                  << 13;
    QTest::newRow("max 1: one line") << example << 1 << 1 << 0 << QStringList{"A1"} << 1;
    QTest::newRow("max 1: next within block") << example << 1 << 1 << 1 << QStringList{"A2"} << 2;
    QTest::newRow("max 1: next across blank") << example << 2 << 1 << 1 << QStringList{"B1"} << 4;
    QTest::newRow("max 1: previous across blank")
        << example << 4 << 1 << -1 << QStringList{"A2"} << 2;
    QTest::newRow("max 1: previous within block")
        << example << 5 << 1 << -1 << QStringList{"B1"} << 4;

    QTest::newRow("9 leading blanks: next wraps to first motto")
        << leadingBlanks(9) << 10 << 3 << 1 << QStringList{"X1", "X2"} << 10;
    QTest::newRow("10 leading blanks: next wraps into nothing")
        << leadingBlanks(10) << 11 << 3 << 1 << QStringList{} << 11;
    // The position one past the last line costs one of the ten steps.
    QTest::newRow("8 leading and 1 trailing blank: next wraps")
        << leadingBlanks(8, 1) << 9 << 3 << 1 << QStringList{"X1", "X2"} << 9;
    QTest::newRow("9 leading and 1 trailing blank: next wraps into nothing")
        << leadingBlanks(9, 1) << 10 << 3 << 1 << QStringList{} << 10;

    for (int d : {-1, 0, 1}) {
        QTest::addRow("line 2000, direct %d", d) << example << 2000 << 3 << d << a << 1;
    }
    QTest::newRow("blank lines only")
        << QStringList{"", " ", "\t"} << 2 << 3 << 1 << QStringList{} << 2;
    // QString::trimmed would strip U+3000 as well, so the trimming has to be narrower. The middle
    // line counts as text and keeps the block together.
    QTest::newRow("trimmed, full-width spaces kept")
        << QStringList{u"  Hello\t"_s, u"\u3000\u3000"_s, u"  #note"_s} << 1 << 3 << 0
        << QStringList{u"Hello"_s, u"\u3000\u3000"_s, u"#note"_s} << 1;

    QTest::newRow("max 0: one line") << example << 4 << 0 << 0 << QStringList{"B1"} << 4;
    QTest::newRow("max 0: next stays") << example << 4 << 0 << 1 << QStringList{"B1"} << 4;
    QTest::newRow("max 0: previous to nearest line above")
        << example << 4 << 0 << -1 << QStringList{"A2"} << 2;
    QTest::newRow("max -1: previous to nearest line above")
        << example << 7 << -1 << -1 << QStringList{"B2"} << 5;

    // Line numbers below 1 start above the list, where every line reads as blank.
    for (int d : {-1, 0, 1}) {
        QTest::addRow("line 0, direct %d", d) << example << 0 << 3 << d << a << 1;
    }
    QTest::newRow("line -5: reaches top within 10") << example << -5 << 3 << 0 << a << 1;
    QTest::newRow("line -10: too far above") << example << -10 << 3 << 0 << QStringList{} << -10;
    QTest::newRow("line INT_MIN, next") << example << INT_MIN << 3 << 1 << QStringList{} << INT_MIN;
    QTest::newRow("line INT_MIN, previous") << example << INT_MIN << 3 << -1 << a << 1;
    QTest::newRow("line INT_MAX, next") << example << INT_MAX << 3 << 1 << a << 1;
    QTest::newRow("line INT_MAX, previous") << example << INT_MAX << 3 << -1 << a << 1;
}

void TestMottoNavigation::reads() {
    QFETCH(QStringList, content);
    QFETCH(int, line);
    QFETCH(int, maxLines);
    QFETCH(int, direct);
    QFETCH(QStringList, shown);
    QFETCH(int, number);

    const MottoReading r = ReadMottoText(content, line, maxLines, direct);
    // Every row has content, so both flags must be set even where `shown` is empty: the editor is
    // cleared and the line number stored.
    QVERIFY(r.editorChanged);
    QVERIFY(r.storeLineNumber);
    QCOMPARE(r.editorLines, shown);
    QCOMPARE(r.CurrentFileLineNumber, number);
}

// With no lines at all, unlike blank lines only, neither flag is set and the number passes through
// unchanged.
void TestMottoNavigation::emptyContentChangesNothing() {
    for (int d : {-1, 0, 1}) {
        const MottoReading r = ReadMottoText({}, 5, 3, d);
        QVERIFY(!r.editorChanged);
        QVERIFY(!r.storeLineNumber);
        QVERIFY(r.editorLines.isEmpty());
        QCOMPARE(r.CurrentFileLineNumber, 5);
    }
}

void TestMottoNavigation::eleventhBlankLineIsNeverReached() {
    // Every further Next behaves the same: empty editor, line number 1 stored again.
    const QStringList content = withGap(11);
    int line = 1;
    for (int i = 0; i < 3; ++i) {
        const MottoReading r = ReadMottoText(content, line, 3, 1);
        QVERIFY(r.editorChanged);
        QVERIFY(r.storeLineNumber);
        QVERIFY(r.editorLines.isEmpty());
        QCOMPARE(r.CurrentFileLineNumber, 1);
        line = r.CurrentFileLineNumber;
    }
}

QTEST_GUILESS_MAIN(TestMottoNavigation)
#include "tst_mottonavigation.moc"
