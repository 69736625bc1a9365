/*
 * Wraps the system's file calls for paths held as native bytes, which nativePath makes from a
 * QString. The calls tell what a path is, open it only if it is a regular file, list a folder,
 * identify a file's present content, and give back mapped pages already read. Failures are
 * reported in the returned value, not thrown.
 */
#include "desktop/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {
FileKind kindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}
} // namespace

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

FileKind fileKind(const QByteArray& native, bool followLinks) {
    struct stat st {};
    const int result =
        followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // Any failure counts as missing, including a folder that may not be searched or, when links
    // are followed, a link whose target is gone. A link that is not followed is of kind Other.
    return result != 0 ? FileKind::Missing : kindOf(st);
}

OpenResult openRegularFile(QFile& file, const QByteArray& native) {
    OpenResult result;
    // Without blocking: a FIFO would wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the kind and size belong to the very file
    // that will be read even if the name is replaced meanwhile.
    result.kind = ::fstat(fd, &st) == 0 ? kindOf(st) : FileKind::Other;
    result.size = st.st_size;
    if (result.kind != FileKind::Regular) {
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.error = file.errorString();
        ::close(fd);
        return result;
    }
    // From here the QFile owns the descriptor and closes it; the earlier exits close it
    // themselves.
    result.opened = true;
    return result;
}

// An empty list means either an empty folder or one that could not be opened. The names come in
// the order the system gives them, unsorted.
QList<QByteArray> folderEntries(const QByteArray& native) {
    QList<QByteArray> names;
    // The system's own calls: Qt leaves out names that are not valid UTF-8.
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names << QByteArray(name);
    }
    ::closedir(dir);
    return names;
}

FileIdentity fileIdentity(const QByteArray& native) {
    struct stat st {};
    FileIdentity id;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.device = st.st_dev;
    id.file = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    // Set last, so an identity is valid only when all its fields were filled from a regular file.
    id.valid = true;
    return id;
}

// Call it with released at 0 first and then with the value it returned, which keeps the start on a
// page boundary as madvise requires. With pages of 4096 bytes, upTo 10000 releases 0 to 8192 and
// returns 8192; the page still being read stays.
qint64 releaseMappedPages(const uchar* mapping, qint64 released, qint64 upTo) {
    static const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 end = upTo / page * page;
    if (end <= released)
        return released;
    madvise(const_cast<uchar*>(mapping) + released, std::size_t(end - released), MADV_DONTNEED);
    return end;
}

} // namespace velmora
