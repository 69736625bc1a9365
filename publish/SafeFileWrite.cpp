#include "publish/SafeFileWrite.h"

#include "base/PlatformError.h"

#include <QDir>
#include <QSaveFile>

namespace velmora {

namespace {
[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw PlatformError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), reason));
}
} // namespace

void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& produce) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    produce(file); // an exception here drops the temporary file; the old one is untouched
    // Flushed first: an error of the buffered last write must stop the commit.
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        fail(path, file.errorString());
}

} // namespace velmora
