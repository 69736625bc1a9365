#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace velmora {

// A captioned group of radio buttons laid out in columns, filled top to bottom. ItemIndex is
// the checked item, or -1 when none is checked.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns,
                QWidget* parent = nullptr);

    int ItemIndex() const;
    // Clamped to -1 .. count - 1; -1 clears the choice.
    void setItemIndex(int index);

    int count() const { return int(m_buttons.size()); }
    QRadioButton* button(int index) const { return m_buttons.value(index); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tab enters the group on the checked item (the first when none is).
    void updateTabStop();
    int m_perColumn = 0;
    QButtonGroup* m_group;
    QList<QRadioButton*> m_buttons;
};

} // namespace velmora
