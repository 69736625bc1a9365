#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace velmora {

// The file-system calls where the systems differ. A path is given as the system names it:
// the bytes of mottos/FileNameBytes (Linux keeps any byte; on Windows they are UTF-8).

// A path as these calls take it, for paths that are plain text.
QByteArray nativePath(const QString& path);

enum class FileKind { Missing, Folder, Regular, Other };

// What the path names, links followed unless followLinks is false.
FileKind fileKind(const QByteArray& native, bool followLinks = true);

// Opens a regular file for reading without ever waiting: a pipe or a device is not opened
// (kind tells what it was). On failure error holds the system's reason; size is the file's.
struct OpenResult {
    bool opened = false;
    FileKind kind = FileKind::Missing;
    qint64 size = 0;
    QString error;
};
OpenResult openRegularFile(QFile& file, const QByteArray& native);

// The names in a folder as the system gives them, "." and ".." left out; empty when the
// folder cannot be read.
QList<QByteArray> folderEntries(const QByteArray& native);

// Which file a path names right now: the same file, size and modification time.
struct FileIdentity {
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool valid = false; // a regular file was found
    bool operator==(const FileIdentity& o) const {
        return valid && o.valid && device == o.device && file == o.file && size == o.size &&
               modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds;
    }
};
FileIdentity fileIdentity(const QByteArray& native);

// Gives back the whole pages of a read-only file mapping from `released` up to `upTo`, so a
// large file read once costs no memory behind the reader; returns the new `released`.
qint64 releaseMappedPages(const uchar* mapping, qint64 released, qint64 upTo);

} // namespace velmora
