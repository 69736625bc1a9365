#include "MottoFolder.h"

#include "desktop/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace velmora {

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// "<prefix>/share/velmora" when the executable sits in "<prefix>/bin" beside it.
QString installedDataFolder(const QString& applicationDirPath) {
    const QDir bin(QDir::cleanPath(applicationDirPath));
    if (bin.dirName() != QLatin1String("bin"))
        return QString();
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/velmora")));
    return QFileInfo(data).isDir() ? data : QString();
}

// Tried by making a file: permissions, access lists and read-only mounts all answer, and a
// process that may write anyway (root, an elevated administrator) is told so. A folder that
// does not exist keeps the rule of the folder beside the executable.
bool takesNewFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return true;
    QTemporaryFile probe(withSlash(folder) + QStringLiteral(".velmora-probe-XXXXXX"));
    return probe.open();
}

// The user's files live in their own folders: an installed copy, or a program folder they
// cannot write (Program Files, a read-only unpacked copy).
bool usesUserFolders(const QString& applicationDirPath) {
    return !installedDataFolder(applicationDirPath).isEmpty() || !takesNewFiles(applicationDirPath);
}

QString besideExecutable(const QString& applicationDirPath) {
    return withSlash(applicationDirPath) + QStringLiteral("mottoes/");
}

void copyShippedMottoFiles(const QString& from, const QString& to) {
    const QDir source(from);
    const QStringList names =
        source.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString target = to + name;
        // copy() never replaces a file that is there.
        if (!QFile::copy(source.filePath(name), target))
            continue;
        // Installed files may be read-only; the user's copies are theirs to edit.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

} // namespace

QString shippedMottoFolder(const QString& applicationDirPath) {
    const QString data = installedDataFolder(applicationDirPath);
    if (!data.isEmpty())
        return data + QStringLiteral("/mottoes/");
    if (takesNewFiles(applicationDirPath))
        return QString();
    const QString beside = besideExecutable(applicationDirPath);
    return QFileInfo(beside).isDir() ? beside : QString();
}

QString programFilesFolder(const QString& applicationDirPath) {
    const QString data = installedDataFolder(applicationDirPath);
    return data.isEmpty() ? QDir::cleanPath(applicationDirPath) : data;
}

QString exportStartFolder(const QString& applicationDirPath) {
    if (!usesUserFolders(applicationDirPath))
        return QDir::cleanPath(applicationDirPath);
    const QString pictures = picturesFolder();
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QString userMottoFolder() {
    return withSlash(programDataFolder()) + QStringLiteral("mottoes/");
}

QString resolveMottoFolder(const QString& applicationDirPath) {
    return usesUserFolders(applicationDirPath) ? userMottoFolder()
                                               : besideExecutable(applicationDirPath);
}

void ensureMottoFolder(const QString& mottoFolder, const QString& applicationDirPath) {
    if (QFileInfo(mottoFolder).isDir())
        return;
    const QString beside = besideExecutable(applicationDirPath);
    if (QDir::cleanPath(mottoFolder) == QDir::cleanPath(beside)) {
        // One level only, its parent is the executable's folder.
        QDir().mkdir(mottoFolder);
        return;
    }
    // The user's folder: filled once, when it is made, so files the user deleted stay gone.
    if (!QDir().mkpath(mottoFolder))
        return;
    const QString data = installedDataFolder(applicationDirPath);
    copyShippedMottoFiles(data.isEmpty() ? beside : data + QStringLiteral("/mottoes/"),
                          withSlash(mottoFolder));
}

QString prepareMottoFolder(const QString& applicationDirPath) {
    QString folder = resolveMottoFolder(applicationDirPath);
    ensureMottoFolder(folder, applicationDirPath);
    return folder;
}

} // namespace velmora
