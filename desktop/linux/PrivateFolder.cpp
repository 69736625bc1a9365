/*
 * Finds or makes a folder that no other user can enter. Candidates are tried in a fixed order, and
 * each has to pass the same check of type, owner and mode before it is returned, whether it was
 * just made or already there.
 */
#include "desktop/linux/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

bool isPrivateFolder(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    // The mask takes in the setuid, setgid and sticky bits too, so 01700 is refused as well as
    // 0750.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

QString privateRuntimeFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) {
        return runtime;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QStringList made = {QDir::tempPath() + QStringLiteral("/velmora-") +
                                  QString::number(::getuid()),
                              cache.isEmpty() ? QString() : cache + QStringLiteral("/velmora")};
    for (const QString& folder : made) {
        if (folder.isEmpty()) {
            continue;
        }
        // Makes the parents only; the folder itself gets its 0700 at creation, in the next step.
        QDir().mkpath(QFileInfo(folder).path());
        ::mkdir(QFile::encodeName(folder).constData(), 0700); // an existing one is checked below
        if (isPrivateFolder(folder)) {
            return folder;
        }
    }
    return QString();
}

} // namespace velmora
