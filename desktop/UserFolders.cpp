/*
 * Looks up the user's folders in Qt's standard paths through one helper, which normalizes the path
 * and passes an unknown location on as an empty text.
 */
#include "desktop/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {
namespace {
QString folder(QStandardPaths::StandardLocation where) {
    const QString path = QStandardPaths::writableLocation(where);
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}
} // namespace

QString documentsFolder() { return folder(QStandardPaths::DocumentsLocation); }
QString desktopFolder() { return folder(QStandardPaths::DesktopLocation); }
QString picturesFolder() { return folder(QStandardPaths::PicturesLocation); }

} // namespace velmora
