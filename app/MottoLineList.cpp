/*
 * Keeps the widget hidden even when its parent is shown.
 */
#include "app/MottoLineList.h"

namespace velmora {

MottoLineList::MottoLineList(QWidget* parent) : QWidget(parent) {
    setVisible(false);
}

} // namespace velmora
