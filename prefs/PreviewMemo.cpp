#include "prefs/PreviewMemo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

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
    QString text = lines.join(u'\n');
    // An empty last line only exists in the text when a line break follows it.
    if (!lines.isEmpty() && (trailingBreak || lines.last().isEmpty()))
        text += u'\n';
    setPlainText(text);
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
