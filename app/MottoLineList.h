#pragma once

#include <QStringList>
#include <QWidget>

namespace velmora {

// The hidden line list of the current motto file. It is never shown, so it holds the lines
// alone: filling a text box with a large file would cost seconds at every start, and a text
// box would turn some characters into line breaks.
class MottoLineList : public QWidget {
    Q_OBJECT
public:
    explicit MottoLineList(QWidget* parent = nullptr);

    void setLines(const QStringList& lines) { m_lines = lines; }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace velmora
