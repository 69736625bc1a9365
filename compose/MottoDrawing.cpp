/*
 * Measures a motto as one block, tests it against the primary work area, has PlaceMottoBlock
 * position it and paints it onto the canvas. Horizontal and vertical writing share that order:
 * collect lines up to the first empty one, measure, test, place, paint. Painting comes last, so a
 * refused motto leaves the canvas untouched and returns a default result with placed false.
 * Measuring and painting step by the same font metrics, which keeps the painted cells in line with
 * the block that was tested and reported.
 */
#include "compose/MottoDrawing.h"

#include "base/Messages.h"
#include "desktop/Screen.h"
#include "settings/MottoSettings.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace velmora {

namespace {

// The editor hands out at most this many characters of a line.
constexpr qsizetype kMaxLineLength = 4096;

// An index past the end reads as an empty line, which the collecting loops take as the end of the
// motto, so MaxMottoLines may exceed the number of lines.
QString lineAt(const QStringList& lines, qsizetype i) {
    return i < lines.size() ? lines.at(i).left(kMaxLineLength) : QString();
}

// Strips spaces, tabs and other control characters at both ends, but not wider blanks such as
// U+3000. For a line of blanks alone, begin meets end and the result is empty.
QString trimmedLine(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

// The canvas's own metrics, so measuring and drawing agree on resolution.
QFontMetrics canvasMetrics(const QFont& font, const QImage& canvas) {
    // Without a canvas the motto is still measured and placed; only the painting is skipped.
    return canvas.isNull() ? QFontMetrics(font) : QFontMetrics(font, &canvas);
}

// Fits inside the work area less both margins; 64-bit so stored margins cannot overflow.
bool fits(qint64 extent, qint64 margin, qint64 block) {
    // An exact fit passes: with an extent of 1920 and a margin of 100, a block of 1720 fits and
    // one of 1721 does not.
    return extent - 2 * margin >= block;
}

// Transparent mode keeps the wallpaper visible behind the glyphs.
void preparePainter(QPainter& p, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    p.setBackgroundMode(Qt::TransparentMode);
}

// Reads the first character, so the line must not be empty; the collecting loop guarantees that by
// stopping at an empty line. A position outside 0..8 aligns left within the block, while the block
// itself goes where position 6 puts it.
int horizontalAlignment(int position, const QString& line) {
    if (position >= 0 && position <= 2) {
        const QChar first = line.at(0);
        if (first == u'-' || first == u'\u2014' || first == u'\uFF0D')
            return Qt::AlignHCenter; // an attribution line centred under the motto
        return Qt::AlignLeft;
    }
    if (position >= 3 && position <= 5)
        return Qt::AlignHCenter;
    if (position >= 6 && position <= 8)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// One character per cell; a character outside the BMP stays whole.
QStringList cellsOf(const QString& line) {
    QStringList cells;
    for (qsizetype i = 0; i < line.size();) {
        // A surrogate pair takes two code units as one cell; a lone surrogate becomes a cell of
        // its own, so the loop advances in either case.
        const qsizetype n =
            line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        cells << line.mid(i, n);
        i += n;
    }
    return cells;
}

// Call only after both size tests have passed, since the position is computed without checking the
// fit.
MottoDrawResult placed(int width, int height, const MottoSettings& settings) {
    MottoDrawResult r;
    r.placed = true;
    r.placement = PlaceMottoBlock(width, height, settings);
    r.block = QRect(r.placement.BlockLeft, r.placement.BlockTop, width, height);
    return r;
}

} // namespace

// Empty parts are kept, so an empty text gives one empty line rather than an empty list; both
// drawings then stop at once and place a block of size 0 by 0.
QStringList editorLines(const QString& plainText) {
    return plainText.split(u'\n');
}

MottoDrawResult drawMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                          const QColor& color, const MottoSettings& settings) {
    if (settings.VerticalText)
        return DrawVerticalMotto(canvas, lines, font, color, settings);
    return DrawHorizontalMotto(canvas, lines, font, color, settings);
}

// Lines beyond MaxMottoLines are left out without a message, whereas the vertical drawing refuses
// such a text.
MottoDrawResult DrawHorizontalMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                                    const QColor& color, const MottoSettings& settings) {
    const QFontMetrics fm = canvasMetrics(font, canvas);
    QStringList motto;
    int BlockWidth = 0;
    int BlockHeight = 0;
    for (qsizetype i = 0; i < settings.MaxMottoLines; ++i) {
        const QString s = lineAt(lines, i);
        if (s.isEmpty())
            break;
        motto << s;
        // Measured as plain text: an "&" counts although it is a mnemonic when drawn.
        BlockWidth = std::max(BlockWidth, fm.horizontalAdvance(s));
        BlockHeight += fm.height();
    }

    const QRect work = screen().workArea();
    // Width is tested before height and each failure returns, so at most one message appears for a
    // motto.
    if (!fits(work.width(), settings.XMargin, BlockWidth)) {
        messages().showMessage(
            QStringLiteral("哎呀！座右铭文本太宽了，请缩小字体、缩小左右边界或手动断行"));
        return {};
    }
    if (!fits(work.height(), settings.YMargin, BlockHeight)) {
        messages().showMessage(
            QStringLiteral("哎呀！座右铭文本太高了，请缩小字体、缩小上下边界或减少行数"));
        return {};
    }

    MottoDrawResult result = placed(BlockWidth, BlockHeight, settings);
    if (motto.isEmpty() || canvas.isNull())
        return result;

    QPainter p(&canvas);
    preparePainter(p, font, color);
    int y = result.block.top();
    for (const QString& s : motto) {
        const int h = fm.height();
        // Each line gets the full block width, so a shorter line has room for its alignment to
        // show.
        const QRect rect(result.block.left(), y, BlockWidth, h);
        const int flags = horizontalAlignment(settings.MottoPosition, s) | Qt::AlignVCenter |
                          Qt::TextSingleLine | Qt::TextShowMnemonic;
        p.drawText(rect, flags, s);
        y += h;
    }
    return result;
}

MottoDrawResult DrawVerticalMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                                  const QColor& color, const MottoSettings& settings) {
    // "a\nb\n" arrives as three entries but counts as two lines, so it passes a limit of 2. Lines
    // after an inner empty line count here as well, although the collecting loop stops before
    // them.
    qsizetype lineCount = lines.size();
    if (lineCount > 0 && lines.last().isEmpty())
        --lineCount; // a text ending in a line break has no further line
    if (lineCount > settings.MaxMottoLines) {
        messages().showMessage(QStringLiteral("哎呀！座右铭文本行数超过设定的限制了！"));
        return {};
    }

    const QFontMetrics fm = canvasMetrics(font, canvas);
    struct Column {
        QStringList cells;
        int width = 0;
    };
    QList<Column> columns;
    int BlockWidth = 0;
    int BlockHeight = 0;
    for (qsizetype i = 0; i < settings.MaxMottoLines; ++i) {
        const QString s = trimmedLine(lineAt(lines, i));
        // The line is already trimmed, so one holding only blanks also ends the motto; the
        // horizontal drawing keeps such a line.
        if (s.isEmpty())
            break;
        Column c;
        c.cells = cellsOf(s);
        int height = 0;
        for (const QString& cell : c.cells) {
            c.width = std::max(c.width, fm.horizontalAdvance(cell));
            height += fm.height();
        }
        // Columns stand side by side, so widths add up while the tallest column sets the height:
        // lines of 3 and 5 characters at a font height of 20 give a block 100 high.
        BlockWidth += c.width;
        BlockHeight = std::max(BlockHeight, height);
        columns << c;
    }

    // A wider block here means more lines, a taller one a longer line.
    const QRect work = screen().workArea();
    if (!fits(work.width(), settings.XMargin, BlockWidth)) {
        messages().showMessage(
            QStringLiteral("哎呀！座右铭文本太宽了，请缩小字体、缩小左右边界或减少行数"));
        return {};
    }
    if (!fits(work.height(), settings.YMargin, BlockHeight)) {
        messages().showMessage(
            QStringLiteral("哎呀！座右铭文本太高了，请缩小字体、缩小上下边界或手动断行"));
        return {};
    }

    MottoDrawResult result = placed(BlockWidth, BlockHeight, settings);
    if (columns.isEmpty() || canvas.isNull())
        return result;

    QPainter p(&canvas);
    preparePainter(p, font, color);
    // Last line first from the left, so the first line ends up rightmost.
    int x = result.block.left();
    for (auto c = columns.crbegin(); c != columns.crend(); ++c) {
        // Each column starts at the block's top, so a shorter one leaves its free space at the
        // bottom.
        int y = result.block.top();
        for (const QString& cell : c->cells) {
            const int h = fm.height();
            p.drawText(QRect(x, y, c->width, h),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, cell);
            y += h;
        }
        // Steps by the same widths that were summed into BlockWidth, so the last column ends at
        // the block's right edge.
        x += c->width;
    }
    return result;
}

} // namespace velmora
