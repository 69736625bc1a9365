/*
 * Works out which widgets of the bar's layout fit whenever the bar is resized or shown, hides the
 * others and rebuilds the menu from the hidden tool buttons. Each pass starts afresh from the
 * minimum widths, so what the last pass hid does not affect it. The bar must have its layout
 * before the constructor runs.
 */
#include "app/ToolOverflow.h"

#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace velmora {

namespace {
constexpr int kMoreWidth = 24;
}

ToolOverflow::ToolOverflow(QWidget* bar)
    : QObject(bar), m_bar(bar), m_more(new QPushButton(bar)), m_menu(new QMenu(bar)) {
    m_more->setObjectName(QStringLiteral("ToolBarMore"));
    m_more->setText(QStringLiteral("»"));
    m_more->setAccessibleName(QStringLiteral("»"));
    m_more->setFlat(true);
    m_more->setMenu(m_menu);
    m_more->hide();
    // The bar may be narrower than its buttons; the window decides its width.
    bar->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    bar->setMinimumWidth(kMoreWidth);
    bar->installEventFilter(this);
}

bool ToolOverflow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_bar && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        relayout();
    return false;
}

void ToolOverflow::relayout() {
    QLayout* strip = m_bar->layout();
    QList<QWidget*> items;
    int needed = strip->contentsMargins().left() + strip->contentsMargins().right();
    for (int i = 0; i < strip->count(); ++i) {
        if (QWidget* w = strip->itemAt(i)->widget()) {
            items << w;
            needed += w->minimumWidth();
        }
    }
    const bool overflow = needed > m_bar->width();
    // Room for the "»" button is taken off only on overflow: a bar 200 wide whose widgets need 230
    // leaves 176.
    const int room = m_bar->width() - (overflow ? kMoreWidth : 0);

    // Also deletes the last pass's actions, which the menu owns; without this the entries would
    // pile up.
    m_menu->clear();
    int used = strip->contentsMargins().left();
    QWidget* lastShown = nullptr;
    for (QWidget* w : items) {
        used += w->minimumWidth();
        // Hidden widths are added too, so nothing after the first misfit is shown. With room 100
        // and no margin, widths 40, 40, 30 and 10 add up to 40, 80, 110 and 120: two stay.
        const bool fits = !overflow || used <= room;
        w->setVisible(fits);
        if (fits) {
            lastShown = w;
            continue;
        }
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            QAction* action = m_menu->addAction(button->icon(), button->text());
            // The entry clicks the hidden button, so the button's own handlers run.
            connect(action, &QAction::triggered, button, &QToolButton::click);
        } else if (!m_menu->isEmpty()) {
            // Only after an entry, so the menu never starts with a separator.
            m_menu->addSeparator();
        }
    }
    // A separator never ends the row.
    if (overflow && lastShown && !qobject_cast<QToolButton*>(lastShown))
        lastShown->hide();

    m_more->setVisible(overflow);
    if (overflow) {
        // No layout places this button, so each pass must move it to the right end.
        m_more->setGeometry(m_bar->width() - kMoreWidth, 1, kMoreWidth, m_bar->height() - 2);
        m_more->raise();
    }
}

} // namespace velmora
