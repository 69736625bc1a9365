#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// A line of the motto list never holds more than this many UTF-16 code units.
inline constexpr qsizetype MottoLineLimit = 4096;

// Decodes the bytes of a motto file and cuts them into lines, comment lines removed and every
// line cut to MottoLineLimit. The encoding comes from a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE, tested in that order); without one the system's 8-bit encoding is used.
QStringList decodeMottoText(const QByteArray& bytes);

// Reads a motto file into lines. Throws PlatformError when the file cannot be opened or read.
QStringList readMottoFile(const QString& path);

// The folder (ending in a separator) joined with a name relative to it. A backslash in the
// name is a folder separator on every platform, so 'sub\a.txt' reaches a subfolder.
QString mottoFilePath(const QString& folder, const QString& name);

// The file system path of the motto file `name` in `folder`: the name as listed (a name that
// is not UTF-8 included, see FileNameBytes.h); a backslash leads into a subfolder unless a
// file of that very name exists.
QByteArray mottoFileNativePath(const QString& folder, const QString& name);

// The bytes of the motto file `name` in `folder`: nullopt when the name is empty or there is no
// file or only a folder of that name; throws PlatformError when something else is there that
// cannot be read (no permission, a pipe or a device).
std::optional<QByteArray> readMottoFileBytes(const QString& folder, const QString& name);

// The lines of the motto file `name` in `folder`, by the rules of readMottoFileBytes.
QStringList LoadMottoFile(const QString& folder, const QString& name);

// The content list of the current motto file: LoadMottoFile(MottoFolder, CurrentMottoFile).
QStringList LoadCurrentMottoFile(const QString& mottoFolder, const QString& currentMottoFile);

// The names on offer in the motto file chooser: an empty first item, then every entry of the
// folder whose name matches "*.txt" without regard to letter case (hidden files and folders
// included), in the order the directory returns them.
QStringList ListMottoFiles(const QString& mottoFolder);

// Line `index` of the content list; any index outside the list reads as an empty line.
QString mottoLine(const QStringList& content, qint64 index);

// The line without its leading and trailing characters U+0000 to U+0020.
QString trimMottoLine(const QString& line);

// True when nothing is left of the line after trimMottoLine.
bool isBlankMottoLine(const QString& line);

} // namespace velmora
