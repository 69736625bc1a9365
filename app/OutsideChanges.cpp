/*
 * Runs three independent undo steps through one wrapper that turns a PlatformError into an entry
 * of the returned list, so a failing step does not keep the next from running. An empty list means
 * that no step reported an error.
 */
#include "app/OutsideChanges.h"

#include "base/PlatformError.h"
#include "desktop/DesktopShortcut.h"
#include "desktop/LoginStart.h"
#include "desktop/UserFolders.h"
#include "publish/ApplyWallpaper.h"

#include <QCoreApplication>
#include <functional>

namespace velmora {

QStringList undoOutsideChanges() {
    QStringList failures;
    const auto attempt = [&failures](const std::function<void()>& step) {
        try {
            step();
        } catch (const PlatformError& e) {
            failures << e.message();
        }
    };
    attempt([] { restoreOriginalWallpaperIfOurs(); });
    // Only an entry the program wrote itself counts as enabled.
    attempt([] {
        if (loginStartEnabled())
            setLoginStart(false);
    });
    attempt([] {
        // applicationFilePath() needs a living QCoreApplication, so call this function after that
        // object exists.
        removeDesktopShortcut(desktopFolder(), kDesktopShortcutName,
                              QCoreApplication::applicationFilePath());
    });
    return failures;
}

} // namespace velmora
