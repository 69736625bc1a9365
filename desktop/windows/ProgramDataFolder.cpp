#include "desktop/UserFolders.h"

#include <QDir>

#include <windows.h>

#include <shlobj.h> // after windows.h

namespace velmora {

// Qt's AppDataLocation is the roaming folder plus the asking binary's application name; this
// one is Velmora's whichever binary asks (the program or a test).
QString programDataFolder() {
    PWSTR roaming = nullptr;
    QString folder;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &roaming)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
    CoTaskMemFree(roaming);
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QStringLiteral("/Velmora"));
}

} // namespace velmora
