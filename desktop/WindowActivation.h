#pragma once

#include <QString>

class QWindow;

namespace velmora {

// Asks the compositor to activate a window, handing it the activation token of the start that
// asked for this (empty: none): at once when the window is shown, else once it shows (call it
// right before showing it). Where the window system takes QWindow::requestActivate() as it is
// (X11, Windows) this does nothing; a Wayland compositor decides with the token: it may focus
// the window, or mark it urgent.
void activateWithToken(QWindow* window, const QString& token);

} // namespace velmora
