#pragma once

#include <QString>

namespace velmora {

// The shipped motto files of an installed copy: "<prefix>/share/velmora/mottoes/" when the
// executable's folder is "<prefix>/bin" and "<prefix>/share/velmora" exists; empty otherwise
// (and always on Windows).
QString shippedMottoFolder(const QString& applicationDirPath);

// The folder of the program's own files: "<prefix>/share/velmora" for an installed copy, the
// executable's folder otherwise. Readme.txt lives there.
QString programFilesFolder(const QString& applicationDirPath);

// Where the JPEG export starts: the program folder, or the Pictures folder for an installed copy.
QString exportStartFolder(const QString& applicationDirPath);

// MottoFolder, ending in "/": "mottoes/" beside the executable, or, for an installed copy,
// "$XDG_DATA_HOME/velmora/mottoes/" (the system folder is not the user's to write).
QString resolveMottoFolder(const QString& applicationDirPath);

// Creates MottoFolder when it is missing. An installed copy fills a folder it has just created
// with the shipped motto files. Failures are silent: the folder then simply lists nothing.
void ensureMottoFolder(const QString& mottoFolder, const QString& applicationDirPath);

// The start-up step: resolveMottoFolder, then ensureMottoFolder. Returns MottoFolder.
QString prepareMottoFolder(const QString& applicationDirPath);

} // namespace velmora
