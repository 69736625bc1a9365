/*
 * Builds a throwaway home and redirects the process to it through environment variables, a
 * user-dirs.dirs file and, on Windows, registry values. The constructor saves the old variables
 * before it changes them, and the destructor puts them back. The path methods derive from the
 * temporary folder, not from the environment, so they hold even if a test changes a variable.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <utility>
#include <windows.h>
#endif

namespace {
const char* const kVars[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP"};

// Windows asks the shell for the user's folders, not the environment: they move into the
// temporary home too, through the values the shell reads them from (Wine has no
// SHSetKnownFolderPath). They land in the test's own HKEY_CURRENT_USER (ScopedUserKey).
void moveKnownFolders(const QString& root) {
#ifdef Q_OS_WIN
    const wchar_t* const key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::pair<const wchar_t*, const char*> folders[] = {{L"Personal", "Documents"},
                                                              {L"Desktop", "Desktop"},
                                                              {L"My Pictures", "Pictures"},
                                                              {L"AppData", "AppData/Roaming"}};
    for (const auto& [value, name] : folders) {
        const std::wstring path =
            QDir::toNativeSeparators(root + u'/' + QLatin1String(name)).toStdWString();
        // The size is in bytes and counts the terminating null: 12 characters give 13 * 2 = 26.
        if (RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_EXPAND_SZ, path.c_str(),
                            DWORD((path.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            qFatal("TempHome: the shell's %s folder cannot be moved", name);
    }
#else
    Q_UNUSED(root);
#endif
}
} // namespace

// The members m_dir and m_userKey are built before this body runs, so the folder exists and the
// registry writes below already land in the test's key.
TempHome::TempHome() {
    for (int i = 0; i < 6; ++i)
        m_saved[i] = qgetenv(kVars[i]);
    const QString root = m_dir.path();
    // This also creates .config, without which user-dirs.dirs below could not be opened.
    QDir(root).mkpath(".config/velmora");
    QDir(root).mkpath(".local/share");
    QDir(root).mkpath(".cache");
    QDir(root).mkpath("Documents");
    QDir(root).mkpath("Desktop");
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    QDir(root).mkpath("Pictures");
    QDir(root).mkpath("runtime");
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    // No live desktop: the store alone holds the wallpaper values.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // QStandardPaths on Linux looks up these three folders in this file, under XDG_CONFIG_HOME,
    // and expands $HOME itself.
    QFile dirs(configHome() + "/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    moveKnownFolders(root);
}

TempHome::~TempHome() {
    for (int i = 0; i < 6; ++i) {
        // A null value means the variable was not set before, so it is removed rather than left
        // behind empty.
        if (m_saved[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], m_saved[i]);
    }
}

QString TempHome::configHome() const {
    return m_dir.path() + "/.config";
}
QString TempHome::dataHome() const {
    return m_dir.path() + "/.local/share";
}
QString TempHome::storeFile() const {
    return configHome() + "/velmora/user.reg";
}
QString TempHome::documents() const {
    return m_dir.path() + "/Documents";
}
QString TempHome::desktop() const {
    return m_dir.path() + "/Desktop";
}
