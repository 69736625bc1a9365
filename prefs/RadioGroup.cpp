/*
 * Lays out radio buttons column by column and lets a button group keep the choice, with each
 * button's index as its id. Clicks, arrow keys and setItemIndex all end in a toggle of that group,
 * which moves the single Tab stop along with the choice. The arrow keys are caught by an event
 * filter on the buttons and rely on the same column height as the layout.
 */
#include "prefs/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

namespace velmora {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    const int n = int(items.size());
    // Rounds up, so 5 items in 2 columns give 3 per column, filled as 3 and 2. Without a positive
    // column count everything goes into one column.
    const int perColumn = columns > 0 ? (n + columns - 1) / columns : n;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 2, 4);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    m_perColumn = perColumn;
    for (int i = 0; i < n; ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons << b;
        b->installEventFilter(this);
        grid->addWidget(b, perColumn > 0 ? i % perColumn : 0, perColumn > 0 ? i / perColumn : 0);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this] { updateTabStop(); });
    updateTabStop();
}

void TRadioGroup::updateTabStop() {
    const int checked = ItemIndex();
    // With nothing checked the index is -1, and qMax makes the first button the Tab stop.
    for (int i = 0; i < count(); ++i)
        m_buttons.at(i)->setFocusPolicy(i == qMax(0, checked) ? Qt::StrongFocus : Qt::ClickFocus);
}

// The arrow keys move through the grid and select what they reach, as desktop radio groups do.
bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    const int from = int(m_buttons.indexOf(qobject_cast<QRadioButton*>(watched)));
    if (from < 0 || m_perColumn <= 0)
        return false;
    const int row = from % m_perColumn;
    int to = -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        to = row > 0 ? from - 1 : -1;
        break;
    // In a short last column this can point past the end: with 5 items, 3 per column, Down from 4
    // gives 5, which the range check below rejects.
    case Qt::Key_Down:
        to = row < m_perColumn - 1 ? from + 1 : -1;
        break;
    // Left and Right need no edge test here: from the first column Left goes negative, as 1 - 3 =
    // -2, and the range check drops it.
    case Qt::Key_Left:
        to = from - m_perColumn;
        break;
    case Qt::Key_Right:
        to = from + m_perColumn;
        break;
    default:
        // Other keys, such as Tab and Space, go on to the button.
        return false;
    }
    if (to >= 0 && to < count()) {
        m_buttons.at(to)->setFocus(Qt::OtherFocusReason);
        m_buttons.at(to)->setChecked(true);
    }
    return true; // at an edge the key does nothing
}

int TRadioGroup::ItemIndex() const {
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
    // In an empty group both bounds are -1, so the choice is simply cleared.
    index = qBound(-1, index, count() - 1);
    if (index < 0) {
        // An exclusive group never lets its last checked button go by itself.
        m_group->setExclusive(false);
        for (QRadioButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_buttons.at(index)->setChecked(true);
}

} // namespace velmora
