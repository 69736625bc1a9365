#include "desktop/WholeFileWrite.h"

#include <QSaveFile>

namespace velmora {

QString writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& produce) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    produce(file); // an exception here drops the temporary file; the old one is untouched
    // Flushed first: an error of the buffered last write must stop the commit.
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        return file.errorString();
    return QString();
}

} // namespace velmora
