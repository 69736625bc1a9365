#pragma once

#include "desktop/DesktopShortcut.h"

#include <QString>

namespace velmora {

// One argument of a desktop entry's Exec key, quoted as the freedesktop desktop-entry rules
// ask: in double quotes with '"', '`', '$' and '\' escaped, '%' doubled. The result is the
// argument before the key file's own string escapes (see desktopEntryString).
QString quoteExecArgument(const QString& argument);

// A value as the key file stores a string: '\' as "\\", line breaks and tabs escaped.
QString desktopEntryString(const QString& value);

// The text of the launcher file for the executable: Type=Application, Name, Exec (the quoted
// path, no arguments), Path (the executable's folder) and Icon.
// The Exec value (before key-file escapes) that starts the program at this path, with one
// plain argument when given; one that GLib-based desktops launch whatever the path holds.
QString execLine(const QString& executablePath, const QString& argument = QString());

QString desktopEntryText(const QString& name, const QString& executablePath,
                         const QString& iconName);

} // namespace velmora
