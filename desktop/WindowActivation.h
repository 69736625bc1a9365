#pragma once

#include <QString>

class QWindow;

namespace velmora {

// Asks the compositor to activate a window just shown and raised, handing it the activation
// token of the start that asked for this (empty: none). Where the window system takes
// QWindow::requestActivate() as it is (X11, Windows) this does nothing more; a Wayland
// compositor decides with the token: it may focus the window, or mark it urgent.
void activateWithToken(QWindow* window, const QString& token);

} // namespace velmora
