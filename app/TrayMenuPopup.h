#pragma once

class QMenu;
class QPoint;
class QWidget;

namespace velmora {

// Pops the tray menu up at a point. On Wayland a menu becomes a popup only when it has a shown
// window of ours to hang from, and the compositor then draws it only for the window with the
// focus: it hangs from that one, the open modal box or the main window. With none shown it is
// a window of its own, fixed at its size so that a tiling compositor floats it.
void popUpTrayMenu(QMenu* menu, QWidget* mainWindow, const QPoint& at);

} // namespace velmora
