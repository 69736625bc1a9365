#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace velmora {

// The hidden line list of the current motto file. The lines are kept exactly as loaded
// (a text box would turn some separators into line breaks); the box shows them as well.
class MottoLineList : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MottoLineList(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace velmora
