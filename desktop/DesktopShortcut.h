#pragma once

#include <QString>

namespace velmora {

// The name of the program's own desktop shortcut.
inline const QString kDesktopShortcutName = QStringLiteral("Velmora");

// Writes the desktop's launcher for the executable into desktopFolder, named after `name`
// (a ".desktop" entry on Linux, a ".lnk" shell link on Windows), replacing an earlier one of
// that name. Returns the file's path. Throws PlatformError when the folder does not exist or
// the file cannot be written.
QString writeDesktopShortcut(const QString& desktopFolder, const QString& name,
                             const QString& executablePath);

// Removes the launcher `name` from desktopFolder when it starts executablePath, as
// writeDesktopShortcut wrote it; a launcher of that name that starts anything else, or a file
// that is no launcher, stays. Returns whether it removed one. Throws PlatformError when ours
// cannot be removed.
bool removeDesktopShortcut(const QString& desktopFolder, const QString& name,
                           const QString& executablePath);

// Puts a launcher of the running program on the user's desktop, named `Name`, and marks it
// trusted where the desktop asks for that. Throws PlatformError when the desktop folder
// cannot be found or the file cannot be written.
void CreateDesktopShortcut(const QString& Name);

} // namespace velmora
