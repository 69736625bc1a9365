#pragma once

#include <QColor>

namespace velmora {

// Windows system colour indexes (GetSysColor) resolved on this desktop: window colours
// from the Qt palette, COLOR_BACKGROUND (1) from the desktop's background colour.
QColor systemColor(int index);

// The desktop's background colour: "Control Panel\Colors" "Background" ("R G B") in the
// store, black when absent or unreadable.
QColor desktopBackgroundColor();

} // namespace velmora
