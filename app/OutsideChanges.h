#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The argument the uninstaller starts the program with, before it removes the program's files.
inline const QString kUninstallArgument = QStringLiteral("--uninstall");

// Undoes what the program changed outside its own files, for the uninstaller: the recorded
// wallpaper goes back where the program's picture still shows (restoreOriginalWallpaperIfOurs),
// and the login start and the desktop shortcut "Velmora" go when they are the program's own.
// MottoWallpaper.bmp, exported pictures, motto files and the settings stay. Every step is
// tried; returns the messages of those that failed.
QStringList undoOutsideChanges();

} // namespace velmora
