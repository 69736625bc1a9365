/*
 * Builds the homepage address as a file URL string, which setHomepage can recognise as local.
 */
#include "app/Addresses.h"

#include "mottos/MottoFolder.h"

#include <QUrl>

QString homepageAddress(const QString& applicationDirPath) {
    return QUrl::fromLocalFile(velmora::programFilesFolder(applicationDirPath) +
                               QStringLiteral("/Readme.txt"))
        .toString();
}
