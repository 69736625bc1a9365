/*
 * Gives the program's own folder under the user's generic data location, as a cleaned path.
 */
#include "desktop/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

QString programDataFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/velmora"));
}

} // namespace velmora
