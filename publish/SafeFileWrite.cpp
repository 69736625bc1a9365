/*
 * Turns the reason text that writeWholeFile returns into a PlatformError naming the file; an empty
 * reason means success, and then nothing is thrown.
 */
#include "publish/SafeFileWrite.h"

#include "base/PlatformError.h"
#include "desktop/WholeFileWrite.h"

#include <QDir>

namespace velmora {

void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& produce) {
    const QString reason = writeWholeFile(path, produce);
    if (!reason.isEmpty())
        throw PlatformError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), reason));
}

} // namespace velmora
