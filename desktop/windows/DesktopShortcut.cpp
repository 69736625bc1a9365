/*
 * Creates and removes a .lnk file through the shell's COM objects. Both functions build the same
 * path from folder and name, then use one ShellLink object through two interfaces: IShellLinkW for
 * its contents and IPersistFile for the file. Removal loads the link first and deletes it only
 * when its target is the given executable. In both, the ComScope is declared before the ComPtrs,
 * so the interfaces are released before COM is shut down.
 */
#include "desktop/DesktopShortcut.h"

#include "base/PlatformError.h"
#include "desktop/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace velmora {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T> struct ComPtr {
    // Open to the callers because the COM functions write the new interface through its address.
    T* p = nullptr;
    ComPtr() = default;
    // A copy would release the same reference twice.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p)
            p->Release();
    }
};

// doing: "create" or "read"
void check(HRESULT result, const QString& path, const char* step, const char* doing = "create") {
    // The cast to unsigned makes a failure print as eight hex digits: E_FAIL appears as
    // 0x80004005.
    if (FAILED(result))
        throw PlatformError(QStringLiteral("Cannot %1 the shortcut '%2': %3 failed (0x%4)")
                                .arg(QString::fromLatin1(doing), QDir::toNativeSeparators(path),
                                     QString::fromLatin1(step))
                                .arg(quint32(result), 8, 16, QLatin1Char('0')));
}

// COM for this thread while in scope. Qt's GUI thread already runs COM apartment-threaded;
// S_FALSE then, still to be paired.
struct ComScope {
    // Fails when the thread already runs COM in the other threading mode. COM is usable then, but
    // this call added no reference, so the destructor must not give one back.
    bool paired = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ComScope() = default;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (paired)
            CoUninitialize();
    }
};

} // namespace

QString writeDesktopShortcut(const QString& desktopFolder, const QString& name,
                             const QString& executablePath) {
    if (desktopFolder.isEmpty() || !QFileInfo(desktopFolder).isDir())
        throw PlatformError(QStringLiteral("The desktop folder '%1' was not found")
                                .arg(QDir::toNativeSeparators(desktopFolder)));
    const QString path = QDir(desktopFolder).filePath(name + QStringLiteral(".lnk"));
    // Must stay above link and file: locals are destroyed in reverse order, and Release has to run
    // while COM is still up.
    const ComScope com;
    ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(&link.p)),
          path, "CoCreateInstance(ShellLink)");
    const std::wstring target = QDir::toNativeSeparators(executablePath).toStdWString();
    const std::wstring folder =
        QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath()).toStdWString();
    check(link.p->SetPath(target.c_str()), path, "SetPath");
    check(link.p->SetWorkingDirectory(folder.c_str()), path, "SetWorkingDirectory");
    // Index 0 is the first icon in the executable itself.
    check(link.p->SetIconLocation(target.c_str(), 0), path, "SetIconLocation");

    ComPtr<IPersistFile> file;
    // The second interface of the same object; it saves what was set through link.
    check(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)), path,
          "QueryInterface(IPersistFile)");
    const std::wstring where = QDir::toNativeSeparators(path).toStdWString();
    check(file.p->Save(where.c_str(), TRUE), path, "IPersistFile::Save");
    return path;
}

bool removeDesktopShortcut(const QString& desktopFolder, const QString& name,
                           const QString& executablePath) {
    const QString path = QDir(desktopFolder).filePath(name + QStringLiteral(".lnk"));
    // The empty folder is ruled out because QDir would take it as the current directory, and a
    // shortcut lying there could be removed.
    if (desktopFolder.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const ComScope com;
    ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(&link.p)),
          path, "CoCreateInstance(ShellLink)", "read");
    ComPtr<IPersistFile> file;
    check(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)), path,
          "QueryInterface(IPersistFile)", "read");
    const std::wstring where = QDir::toNativeSeparators(path).toStdWString();
    // A file of that name that is no shell link is not ours either.
    if (FAILED(file.p->Load(where.c_str(), STGM_READ)))
        return false;
    wchar_t target[MAX_PATH] = {};
    // GetPath answers S_FALSE, which is no failure code, when the link has no file path, so only
    // S_OK will do. SLGP_RAWPATH gives the path as stored: a target written with an environment
    // variable does not match and the shortcut stays.
    if (link.p->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK)
        return false;
    // Windows' file names ignore letter case.
    if (QString::fromWCharArray(target).compare(QDir::toNativeSeparators(executablePath),
                                                Qt::CaseInsensitive) != 0)
        return false;
    if (!QFile::remove(path))
        throw PlatformError(
            QStringLiteral("Cannot remove the shortcut '%1'").arg(QDir::toNativeSeparators(path)));
    // True means that the file was deleted; false, that there was none or that it does not lead to
    // this executable.
    return true;
}

// Uses the running program as the target. A PlatformError from writing passes on to the caller.
void CreateDesktopShortcut(const QString& Name) {
    writeDesktopShortcut(desktopFolder(), Name, QCoreApplication::applicationFilePath());
}

} // namespace velmora
