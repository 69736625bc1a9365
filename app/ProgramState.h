#pragma once

#include "compose/Canvas.h"
#include "settings/MottoSettings.h"

#include <QString>

namespace velmora {

// The program-wide state that start-up creates and that lives until the process ends.
// It is kept outside the windows; main() owns the one instance, tests make their own.
// CleanupWhenExit lives in Settings (never stored).
struct ProgramState {
    // The running executable's folder, where the motto folder is looked for; empty means
    // QCoreApplication::applicationDirPath(). Tests point it into their own folder.
    QString ApplicationDir;
    QString PersonalFolder; // the documents folder, ending with "/"
    QString MottoFolder;    // ending with "/"
    MottoSettings Settings;
    CanvasState Canvas; // CurrentWallpaper, FirstRefresh
    bool ExitConfirmed = false;
};

} // namespace velmora
