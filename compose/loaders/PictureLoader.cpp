#include "compose/loaders/PictureLoader.h"

#include "compose/loaders/LoaderSupport.h"

#include <QFileInfo>

namespace velmora {

namespace {

// Transparent parts end up over white, like a picture on paper: premultiplied colour plus the
// uncovered share of white.
QImage withoutAlpha(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
        return image;
    default:
        break;
    }
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB32);
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    image.reinterpretAsFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int cover = 255 - qAlpha(line[x]);
            line[x] = qRgb(qRed(line[x]) + cover, qGreen(line[x]) + cover, qBlue(line[x]) + cover);
        }
    }
    return image;
}

} // namespace

QImage loadPicture(const QString& path, QSize shrinkTo) {
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1);
    const QString lower = ext.toLower();

    using Loader = QImage (*)(const loaders::PictureBytes&, QSize);
    Loader loader = nullptr;
    if (lower == u"bmp") {
        loader = [](const loaders::PictureBytes& f, QSize) { return loaders::loadBmp(f); };
    } else if (lower == u"jpg" || lower == u"jpeg") {
        loader = &loaders::loadJpeg;
    } else if (lower == u"tif" || lower == u"tiff") {
        loader = [](const loaders::PictureBytes& f, QSize) { return loaders::loadTiff(f); };
    } else if (lower == u"ico") {
        loader = [](const loaders::PictureBytes& f, QSize) { return loaders::loadIco(f); };
    } else if (lower == u"wmf") {
        loader = [](const loaders::PictureBytes& f, QSize) { return loaders::loadWmf(f); };
    } else if (lower == u"emf") {
        loader = [](const loaders::PictureBytes& f, QSize) { return loaders::loadEmf(f); };
    } else {
        loaders::throwError(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    }

    const loaders::PictureFile file(path);
    return withoutAlpha(loader(file.bytes(), shrinkTo));
}

} // namespace velmora
