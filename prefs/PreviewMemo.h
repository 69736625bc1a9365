#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace velmora {

// The read-only, never wrapping preview of a motto file, with the line operations of a
// classic multi-line edit control: lines counted from 0, character indexes into the text.
class TPreviewMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TPreviewMemo(QWidget* parent = nullptr);

    // Shows the lines; with trailingBreak the text ends in a line break, which makes one
    // more, empty line addressable after the last. Past the first few thousand lines the
    // rest follows while the event loop runs.
    void setLines(const QStringList& lines, bool trailingBreak);
    QStringList lines() const;

    // Number of lines, not counting an empty line after a final line break.
    int lineCount() const;
    // The 0-based line of the caret (the selection's end).
    int caretLine() const;
    // Character index of the first character of a line, -1 when there is no such line.
    int lineIndex(int line) const;
    // Caret at the index with no selection; -1 only removes the selection.
    void setCaret(int index);
    int caretPosition() const;
    int firstVisibleLine() const;
    // Scrolls by whole lines, as far as the text allows.
    void lineScroll(int lines);

signals:
    // Raised after the default handling, so the caret has already moved.
    void MouseDown(Qt::MouseButton button);
    void KeyUp(int key);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    static constexpr qsizetype kFirstLines = 5000; // shown at once, past any line field value
    static constexpr qsizetype kSliceLines = 5000; // appended per turn of the event loop
    void appendFrom(const QStringList& lines, qsizetype from, bool trailingBreak);
    quint64 m_fill = 0;
};

} // namespace velmora
