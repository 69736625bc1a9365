#include "desktop/WholeFileWrite.h"

#include "desktop/windows/LastError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>

namespace velmora {

namespace {

// While marked, the system deletes the file when its last handle closes, also when the
// process is killed.
bool markForDeletion(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
}

// Through the handle, so the finished file is never open to others under its temporary name.
bool renameOver(HANDLE file, const std::wstring& target) {
    const DWORD bytes = DWORD(target.size() * sizeof(wchar_t));
    // FILE_RENAME_INFO's own one-character array holds the closing zero.
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = bytes;
    std::memcpy(info->FileName, target.c_str(), bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buffer.size()));
}

// A new file beside the target under a name of Velmora's own, marked for deletion at once.
// A kill between the two calls leaves an empty file: FILE_FLAG_DELETE_ON_CLOSE would close
// that gap, but only FileDispositionInfoEx clears it, which Wine 8 rejects (error 87), so the
// one path that can be tested here is taken.
HANDLE createTemporary(const QString& target, std::wstring& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = QStringLiteral("%1.velmora-%2.tmp")
                   .arg(target)
                   .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                   .toStdWString();
        // DELETE access for the mark and the rename; shared with no one while written.
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return file;
        }
        if (markForDeletion(file, true))
            return file;
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(name.c_str());
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// The C runtime's descriptor owns the handle once made; closing it closes the handle.
struct Descriptor {
    int fd = -1;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0)
            _close(fd);
    }
};

} // namespace

QString writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& produce) {
    const QString target = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    std::wstring temporary;
    const HANDLE handle = createTemporary(target, temporary);
    if (handle == INVALID_HANDLE_VALUE)
        return lastErrorText();
    Descriptor descriptor(
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (descriptor.fd < 0) {
        CloseHandle(handle); // still marked: the file goes with it
        return QStringLiteral("Cannot open the temporary file");
    }
    {
        QFile file;
        if (!file.open(descriptor.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return file.errorString();
        produce(file); // an exception here closes the marked file, which the system deletes
        // Flushed first: an error of the buffered last write must stop the rename.
        if (!file.flush() || file.error() != QFileDevice::NoError)
            return file.errorString();
    }
    const std::wstring wideTarget = target.toStdWString();
    if (FlushFileBuffers(handle) && markForDeletion(handle, false) &&
        renameOver(handle, wideTarget))
        return QString();
    const QString reason = lastErrorText();
    // The mark may be cleared already: the temporary file is removed by its own name.
    markForDeletion(handle, true);
    _close(descriptor.fd);
    descriptor.fd = -1;
    DeleteFileW(temporary.c_str());
    return reason;
}

} // namespace velmora
