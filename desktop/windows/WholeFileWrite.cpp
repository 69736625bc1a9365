#include "desktop/WholeFileWrite.h"

#include "desktop/windows/LastError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>

namespace velmora {

namespace {

QString temporaryName(const QString& target) {
    return QStringLiteral("%1.velmora-%2.tmp")
        .arg(target)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// A new file beside the target under a name of Velmora's own, deleted by the system when its
// handle closes, also when the process is killed: it never outlives the writer under this name.
// Shared for the hard link made to it; no one else has a reason to open it.
HANDLE createTemporary(const QString& target, std::wstring& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = temporaryName(target).toStdWString();
        HANDLE file =
            CreateFileW(name.c_str(), GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// A plain copy, for volumes without hard links (FAT): a kill during it can leave a part.
bool copyFile(const std::wstring& from, const std::wstring& to) {
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(1 << 16);
    DWORD got = 0;
    while (ok && (ok = ReadFile(in, buffer.data(), DWORD(buffer.size()), &got, nullptr)) &&
           got > 0) {
        DWORD put = 0;
        ok = WriteFile(out, buffer.data(), got, &put, nullptr) && put == got;
    }
    ok = ok && FlushFileBuffers(out);
    const DWORD error = GetLastError();
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
        if (!ok)
            DeleteFileW(to.c_str());
    }
    SetLastError(error);
    return ok;
}

// The finished file under a second name that survives the handle: a hard link, so only a
// whole file ever has a name that lasts; a copy where the volume has no links.
bool keepUnder(const std::wstring& temporary, std::wstring& kept, const QString& target) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        kept = temporaryName(target).toStdWString();
        if (CreateHardLinkW(kept.c_str(), temporary.c_str(), nullptr))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            continue;
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
            return false;
        if (copyFile(temporary, kept))
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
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
    // Closing the descriptor closes the handle, and the system deletes the temporary file.
    Descriptor descriptor(
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (descriptor.fd < 0) {
        CloseHandle(handle);
        return QStringLiteral("Cannot open the temporary file");
    }
    {
        QFile file;
        if (!file.open(descriptor.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return file.errorString();
        produce(file); // an exception here closes the temporary file, which the system deletes
        // Flushed first: an error of the buffered last write must stop the rename.
        if (!file.flush() || file.error() != QFileDevice::NoError)
            return file.errorString();
    }
    if (!FlushFileBuffers(handle))
        return lastErrorText();
    std::wstring kept;
    if (!keepUnder(temporary, kept, target))
        return lastErrorText();
    const std::wstring wideTarget = target.toStdWString();
    if (MoveFileExW(kept.c_str(), wideTarget.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return QString();
    const QString reason = lastErrorText();
    DeleteFileW(kept.c_str());
    return reason;
}

} // namespace velmora
