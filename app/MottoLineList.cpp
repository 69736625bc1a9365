#include "app/MottoLineList.h"

namespace velmora {

MottoLineList::MottoLineList(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setReadOnly(true);
    setVisible(false);
}

void MottoLineList::setLines(const QStringList& lines) {
    m_lines = lines;
    setPlainText(lines.join(u'\n'));
}

} // namespace velmora
