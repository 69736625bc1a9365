// The picture-loading entry point, format chosen by extension. The input is the extension,
// a newline, then the file's bytes, so every format the entry point knows is reached,
// including ones added later. Each is shown stretched over the fuzzing canvas.
#include "FuzzSupport.h"

#include "compose/loaders/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::ensureGuiApplication();
    const auto* end = data + std::min<std::size_t>(size, 8);
    const auto* newline = std::find(data, end, std::uint8_t('\n'));
    if (newline == end) {
        return 0;
    }
    const QString ext = QString::fromLatin1(reinterpret_cast<const char*>(data),
                                            static_cast<qsizetype>(newline - data));
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0))) {
        return 0;
    }
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + ext);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(reinterpret_cast<const char*>(newline + 1),
               static_cast<qint64>(data + size - newline - 1));
    file.close();
    velmora::fuzz::expectLoadOrError([&] {
        return velmora::loadPicture(path, velmora::fuzz::stretchedOnCanvas,
                                    velmora::fuzz::FuzzCanvas)
            .image;
    });
    return 0;
}
