#include "publish/SafeFileWrite.h"

#include "desktop/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace velmora {

namespace {
[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw PlatformError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), reason));
}
// A writer killed between naming its temporary file and the rename leaves "<name>.XXXXXX"
// behind; the next save of the same file removes such leftovers.
void removeLeftoverTemporaries(const QString& path) {
    const QFileInfo target(path);
    const QRegularExpression leftover(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    const QDir dir = target.absoluteDir();
    for (const QString& name : dir.entryList({target.fileName() + QStringLiteral(".*")},
                                             QDir::Files | QDir::Hidden | QDir::System))
        if (leftover.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}
} // namespace

void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& produce) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    produce(file); // an exception here drops the temporary file; the old one is untouched
    if (file.error() != QFileDevice::NoError || !file.commit())
        fail(path, file.errorString());
    removeLeftoverTemporaries(path);
}

} // namespace velmora
