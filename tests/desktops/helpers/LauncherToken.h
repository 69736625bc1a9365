#pragma once

#include <QString>

// What a launcher does before it starts a program on Wayland: asks the compositor of
// WAYLAND_DISPLAY for an xdg-activation token for the program's app id, to hand over in
// XDG_ACTIVATION_TOKEN. Empty when the compositor gives none. asShell: the launcher is
// Plasma's shell, which binds KWin's window management first (KWin trusts it with that).
QString launcherToken(const QString& appId, bool asShell = false);
