#pragma once

#include <QObject>

class QMenu;
class QPushButton;
class QWidget;

namespace velmora {

// A toolbar narrower than its buttons keeps the first ones that fit and offers the rest in
// the menu of a "»" button at its right end, as desktop toolbars do. The bar's layout holds
// the buttons and separators in order; the "»" button lies outside it.
class ToolOverflow : public QObject {
    Q_OBJECT
public:
    explicit ToolOverflow(QWidget* bar);

    QPushButton* moreButton() const { return m_more; }
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_bar;
    QPushButton* m_more;
    QMenu* m_menu;
};

} // namespace velmora
