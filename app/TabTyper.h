#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>

namespace velmora {

// For a text editor whose Tab moves the focus on: Ctrl+Tab types the tab character.
class TabTyper : public QObject {
public:
    explicit TabTyper(QPlainTextEdit* editor) : QObject(editor), m_editor(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                if (!m_editor->isReadOnly())
                    m_editor->insertPlainText(QStringLiteral("\t"));
                return true;
            }
        }
        return false;
    }

private:
    QPlainTextEdit* m_editor;
};

} // namespace velmora
