#pragma once

#include <QString>

namespace velmora {

// The user's documents and desktop folders without a trailing separator
// (xdg-user-dirs on Linux). Empty when it cannot be determined.
QString documentsFolder();
QString desktopFolder();
QString picturesFolder();

// The program's own folder among the user's files, without a trailing separator:
// "$XDG_DATA_HOME/velmora" on Linux, "%APPDATA%/Velmora" (the roaming profile) on Windows.
// Not created here.
QString programDataFolder();

} // namespace velmora
