#pragma once

#include <QString>

namespace velmora {

// The picture Plasma shows where a desktop names none: the wallpaper of the look-and-feel
// package kdeglobals chooses (Breeze when it names none), as a wallpaper package folder or a
// file. Empty when none can be found.
QString plasmaDefaultWallpaper();

} // namespace velmora
