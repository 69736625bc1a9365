#pragma once

#include <QString>

namespace velmora {

// Writes the desktop's launcher for the executable into desktopFolder, named after `name`
// (a ".desktop" entry on Linux, a ".lnk" shell link on Windows), replacing an earlier one of
// that name. Returns the file's path. Throws PlatformError when the folder does not exist or
// the file cannot be written.
QString writeDesktopShortcut(const QString& desktopFolder, const QString& name,
                             const QString& executablePath);

// Puts a launcher of the running program on the user's desktop, named `Name`, and marks it
// trusted where the desktop asks for that. Throws PlatformError when the desktop folder
// cannot be found or the file cannot be written.
void CreateDesktopShortcut(const QString& Name);

} // namespace velmora
