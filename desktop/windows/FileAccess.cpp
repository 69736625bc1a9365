/*
 * Answers questions about files and folders through the Win32 API. Paths travel as UTF-8 bytes:
 * nativePath makes them, folderEntries returns names in the same form, and the other functions
 * turn them back into UTF-16 for the wide calls. Failures are reported through the returned value,
 * such as a Missing kind, an empty list or an identity that is not valid, and not by exceptions.
 */
#include "desktop/FileAccess.h"

#include <windows.h>

namespace velmora {

namespace {

std::wstring wide(const QByteArray& native) {
    return QString::fromUtf8(native).toStdWString();
}

// A handle closed when it goes out of scope.
struct Handle {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so that is the
    // value for nothing to close.
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// A failed query counts as Missing whatever its cause was.
FileKind kindOf(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
}

} // namespace

QByteArray nativePath(const QString& path) {
    return path.toUtf8();
}

FileKind fileKind(const QByteArray& native, bool followLinks) {
    const std::wstring path = wide(native);
    if (followLinks)
        return kindOf(GetFileAttributesW(path.c_str()));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return FileKind::Missing;
    // Tested before kindOf because a link to a folder or a junction carries the directory flag as
    // well and would pass for a Folder.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileKind::Other;
    return kindOf(data.dwFileAttributes);
}

OpenResult openRegularFile(QFile& file, const QByteArray& native) {
    OpenResult result;
    const QString path = QString::fromUtf8(native);
    // Named pipes and devices live under \\.\ and \\?\ names, never behind a file name.
    if (path.startsWith(QLatin1String("\\\\.\\")) || path.startsWith(QLatin1String("//./"))) {
        result.kind = FileKind::Other;
        return result;
    }
    result.kind = fileKind(native);
    // Only a missing file gets an error text here; for a folder or another kind, the kind itself
    // tells the caller why nothing was opened.
    if (result.kind != FileKind::Regular) {
        if (result.kind == FileKind::Missing)
            result.error = QStringLiteral("No such file or directory");
        return result;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Asked of the open file, so it belongs to the file that will be read even if the name is
    // given to another one meanwhile.
    result.size = file.size();
    result.opened = true;
    return result;
}

QList<QByteArray> folderEntries(const QByteArray& native) {
    QList<QByteArray> names;
    // FindFirstFileW wants a pattern: C:\Pictures becomes C:\Pictures\*.
    const std::wstring pattern = wide(native + "\\*");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    // A folder that cannot be listed gives the same empty result as one without entries.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name.toUtf8();
    } while (FindNextFileW(search, &found));
    // A search handle needs FindClose; CloseHandle, which Handle calls, is not for it.
    FindClose(search);
    return names;
}

FileIdentity fileIdentity(const QByteArray& native) {
    FileIdentity id;
    const std::wstring path = wide(native);
    // Access 0 asks for the file's information without reading it, and the full sharing flags keep
    // this open from getting in the way of programs that use the file.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return id;
    id.device = info.dwVolumeSerialNumber;
    // Windows splits the 64-bit index and size into halves; the high one is widened before the
    // shift, or its bits would be lost.
    id.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // 100-nanosecond ticks
    const quint64 ticks =
        (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // Seconds count from FILETIME's own epoch, not the Unix one. 50000003 ticks give 5 seconds and
    // 300 nanoseconds.
    id.modifiedSeconds = qint64(ticks / 10000000);
    id.modifiedNanoseconds = qint64(ticks % 10000000) * 100;
    id.valid = true;
    return id;
}

// Windows gives a mapped view's pages back by itself when memory runs short.
qint64 releaseMappedPages(const uchar*, qint64 released, qint64) {
    return released;
}

} // namespace velmora
