#include "desktop/DesktopShortcut.h"

#include "base/PlatformError.h"
#include "desktop/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace velmora {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T> struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p)
            p->Release();
    }
};

void check(HRESULT result, const QString& path, const char* step) {
    if (FAILED(result))
        throw PlatformError(QStringLiteral("Cannot create the shortcut '%1': %2 failed (0x%3)")
                                .arg(QDir::toNativeSeparators(path), QString::fromLatin1(step))
                                .arg(quint32(result), 8, 16, QLatin1Char('0')));
}

} // namespace

QString writeDesktopShortcut(const QString& desktopFolder, const QString& name,
                             const QString& executablePath) {
    if (desktopFolder.isEmpty() || !QFileInfo(desktopFolder).isDir())
        throw PlatformError(QStringLiteral("The desktop folder '%1' was not found")
                                .arg(QDir::toNativeSeparators(desktopFolder)));
    const QString path = QDir(desktopFolder).filePath(name + QStringLiteral(".lnk"));
    // Qt's GUI thread already runs COM apartment-threaded; S_FALSE then, still to be paired.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct ComScope {
        bool paired;
        ~ComScope() {
            if (paired)
                CoUninitialize();
        }
    } scope{SUCCEEDED(com)};

    ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(&link.p)),
          path, "CoCreateInstance(ShellLink)");
    const std::wstring target = QDir::toNativeSeparators(executablePath).toStdWString();
    const std::wstring folder =
        QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath()).toStdWString();
    check(link.p->SetPath(target.c_str()), path, "SetPath");
    check(link.p->SetWorkingDirectory(folder.c_str()), path, "SetWorkingDirectory");
    check(link.p->SetIconLocation(target.c_str(), 0), path, "SetIconLocation");

    ComPtr<IPersistFile> file;
    check(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)), path,
          "QueryInterface(IPersistFile)");
    const std::wstring where = QDir::toNativeSeparators(path).toStdWString();
    check(file.p->Save(where.c_str(), TRUE), path, "IPersistFile::Save");
    return path;
}

void CreateDesktopShortcut(const QString& Name) {
    writeDesktopShortcut(desktopFolder(), Name, QCoreApplication::applicationFilePath());
}

} // namespace velmora
