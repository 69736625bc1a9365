#include "prefs/PreviewMemo.h"

#include "mottos/MottoLineText.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

namespace velmora {

TPreviewMemo::TPreviewMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only, yet the caret shows and moves, so a line can be picked.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
}

void TPreviewMemo::setLines(const QStringList& lines, bool trailingBreak) {
    ++m_fill;
    const qsizetype first = std::min(lines.size(), kFirstLines);
    setPlainText(velmora::oneLineText(lines.mid(0, first)));
    appendFrom(lines, first, trailingBreak);
}

// A text box takes seconds for a file of hundreds of thousands of lines, so past the first
// lines the rest is appended in slices between events: the dialog shows and answers at once.
// A newer setLines, or any other change of the text, ends an unfinished fill.
void TPreviewMemo::appendFrom(const QStringList& lines, qsizetype from, bool trailingBreak) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (from == lines.size()) {
        // An empty last line only exists in the text when a line break follows it.
        if (!lines.isEmpty() && (trailingBreak || lines.last().isEmpty()))
            end.insertText(QStringLiteral("\n"));
        return;
    }
    const quint64 fill = m_fill;
    const int blocks = document()->blockCount();
    QTimer::singleShot(0, this, [this, lines, from, trailingBreak, fill, blocks] {
        if (fill != m_fill || document()->blockCount() != blocks)
            return;
        const qsizetype count = std::min(lines.size() - from, kSliceLines);
        QTextCursor last(document());
        last.movePosition(QTextCursor::End);
        last.insertText(u'\n' + velmora::oneLineText(lines.mid(from, count)));
        appendFrom(lines, from + count, trailingBreak);
    });
}

QStringList TPreviewMemo::lines() const {
    QStringList result;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        result << b.text();
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

int TPreviewMemo::lineCount() const {
    int n = document()->blockCount();
    if (document()->lastBlock().text().isEmpty())
        --n;
    return n;
}

int TPreviewMemo::caretLine() const {
    return document()->findBlock(textCursor().selectionEnd()).blockNumber();
}

int TPreviewMemo::lineIndex(int line) const {
    if (line < 0 || line >= document()->blockCount())
        return -1;
    return document()->findBlockByNumber(line).position();
}

void TPreviewMemo::setCaret(int index) {
    QTextCursor c = textCursor();
    if (index < 0)
        c.clearSelection();
    else
        c.setPosition(index);
    setTextCursor(c);
}

int TPreviewMemo::caretPosition() const {
    return textCursor().position();
}

int TPreviewMemo::firstVisibleLine() const {
    return firstVisibleBlock().blockNumber();
}

void TPreviewMemo::lineScroll(int lines) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + lines);
}

void TPreviewMemo::mousePressEvent(QMouseEvent* e) {
    QPlainTextEdit::mousePressEvent(e);
    emit MouseDown(e->button());
}

void TPreviewMemo::keyReleaseEvent(QKeyEvent* e) {
    QPlainTextEdit::keyReleaseEvent(e);
    emit KeyUp(e->key());
}

} // namespace velmora
