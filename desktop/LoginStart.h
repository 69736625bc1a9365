#pragma once

#include <QString>

namespace velmora {

// Starting the program with the user's session, hidden in the notification area: a
// freedesktop autostart entry (~/.config/autostart/<app id>.desktop) on Linux, a value under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run on Windows. Each runs the program with
// kLoginStartArgument. Only an entry the program wrote itself counts and is ever removed.
inline const QString kLoginStartArgument = QStringLiteral("--autostart");

bool loginStartEnabled();

// Writes or removes the entry. Throws PlatformError when it cannot be written, or when an
// entry of that name that the program did not write is in the way (it is left as it is).
void setLoginStart(bool enabled);

} // namespace velmora
