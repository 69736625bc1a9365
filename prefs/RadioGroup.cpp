#include "prefs/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    const int n = int(items.size());
    const int perColumn = columns > 0 ? (n + columns - 1) / columns : n;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 2, 4);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < n; ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons << b;
        grid->addWidget(b, perColumn > 0 ? i % perColumn : 0, perColumn > 0 ? i / perColumn : 0);
    }
}

int TRadioGroup::ItemIndex() const {
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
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
