#include "MottoFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void copyShippedMottoFiles(const QString& from, const QString& to) {
    const QDir source(from);
    const QStringList names =
        source.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString target = to + name;
        if (!QFile::copy(source.filePath(name), target))
            continue;
        // Installed files may be read-only; the user's copies are theirs to edit.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

} // namespace

QString shippedMottoFolder(const QString& applicationDirPath) {
#ifdef Q_OS_WIN
    Q_UNUSED(applicationDirPath);
    return QString();
#else
    const QDir bin(QDir::cleanPath(applicationDirPath));
    if (bin.dirName() != QLatin1String("bin"))
        return QString();
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/velmora")));
    if (!QFileInfo(data).isDir())
        return QString();
    return data + QStringLiteral("/mottoes/");
#endif
}

QString programFilesFolder(const QString& applicationDirPath) {
    const QString shipped = shippedMottoFolder(applicationDirPath);
    if (shipped.isEmpty())
        return QDir::cleanPath(applicationDirPath);
    return QDir::cleanPath(shipped + QStringLiteral(".."));
}

QString exportStartFolder(const QString& applicationDirPath) {
    if (shippedMottoFolder(applicationDirPath).isEmpty())
        return QDir::cleanPath(applicationDirPath);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QString resolveMottoFolder(const QString& applicationDirPath) {
    if (shippedMottoFolder(applicationDirPath).isEmpty())
        return withSlash(applicationDirPath) + QStringLiteral("mottoes/");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return withSlash(data) + QStringLiteral("velmora/mottoes/");
}

void ensureMottoFolder(const QString& mottoFolder, const QString& applicationDirPath) {
    if (QFileInfo(mottoFolder).isDir())
        return;
    const QString shipped = shippedMottoFolder(applicationDirPath);
    if (shipped.isEmpty()) {
        // Beside the executable: one level only, its parent is the executable's folder.
        QDir().mkdir(mottoFolder);
        return;
    }
    if (QDir().mkpath(mottoFolder))
        copyShippedMottoFiles(shipped, withSlash(mottoFolder));
}

QString prepareMottoFolder(const QString& applicationDirPath) {
    QString folder = resolveMottoFolder(applicationDirPath);
    ensureMottoFolder(folder, applicationDirPath);
    return folder;
}

} // namespace velmora
