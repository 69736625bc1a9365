#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace velmora {

// A label that reports presses, clicks and double-clicks, for the About box's links.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    // doubleClick is true for the second press of a double-click.
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override {
        emit pressed(e->button(), e->modifiers(), false);
        QLabel::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            emit clicked();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        emit pressed(e->button(), e->modifiers(), true);
        emit doubleClicked();
    }
};

} // namespace velmora
