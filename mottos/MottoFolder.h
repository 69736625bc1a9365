#pragma once

#include <QString>

namespace velmora {

// Two places for the user's motto files and exported pictures. A copy that runs from a folder
// the user can write (the build tree, an unpacked archive) keeps them there: the motto folder
// "mottoes/" beside the executable, exports starting in the executable's folder. An installed
// Linux copy ("<prefix>/bin" beside "<prefix>/share/velmora") and a copy whose folder the
// running user cannot write (Program Files) use the user's own folders instead: the motto
// folder in programDataFolder(), filled from the shipped files when it is made, and exports
// starting in Pictures.

// The shipped motto files that fill the user's motto folder: "<prefix>/share/velmora/mottoes/"
// for an installed Linux copy, "mottoes/" beside an executable whose folder is not writable;
// empty when the motto folder is the one beside the executable or nothing was shipped.
QString shippedMottoFolder(const QString& applicationDirPath);

// The folder of the program's own files: "<prefix>/share/velmora" for an installed copy, the
// executable's folder otherwise. Readme.txt lives there.
QString programFilesFolder(const QString& applicationDirPath);

// Where the JPEG export starts: the program folder, or the Pictures folder where the user's
// own folders are used.
QString exportStartFolder(const QString& applicationDirPath);

// The user's own motto folder, ending in "/": "$XDG_DATA_HOME/velmora/mottoes/" on Linux,
// "%APPDATA%/Velmora/mottoes/" on Windows.
QString userMottoFolder();

// MottoFolder, ending in "/": "mottoes/" beside the executable, or userMottoFolder() where the
// user's own folders are used.
QString resolveMottoFolder(const QString& applicationDirPath);

// Creates MottoFolder when it is missing: beside the executable one level only; the user's
// folder with its parents, then filled with the shipped motto files (copies, never over a
// file that is there). A folder that exists is left as it is, so shipped files the user
// deleted do not come back. Failures are silent: the folder then simply lists nothing.
void ensureMottoFolder(const QString& mottoFolder, const QString& applicationDirPath);

// The start-up step: resolveMottoFolder, then ensureMottoFolder. Returns MottoFolder.
QString prepareMottoFolder(const QString& applicationDirPath);

} // namespace velmora
