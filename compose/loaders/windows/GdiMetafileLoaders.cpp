// The WMF and EMF loaders where the system plays metafiles itself (Windows).
#include "compose/loaders/LoaderSupport.h"
#include "desktop/Metafiles.h"

namespace velmora::loaders {

namespace {

using Player = QImage (*)(const uchar*, qint64, const MetafileSizeCheck&, QString&);

QImage playWith(Player player, const PictureBytes& file) {
    QString error;
    QImage image = player(
        file.data, file.size,
        [&](QSize natural) { checkPictureSize(file.path, natural.width(), natural.height()); },
        error);
    if (image.isNull())
        throwError(QStringLiteral("Metafile \"%1\" is not valid: %2").arg(file.path, error));
    return image;
}

} // namespace

QImage loadWmf(const PictureBytes& file) {
    return playWith(playWindowsMetafile, file);
}

QImage loadEmf(const PictureBytes& file) {
    return playWith(playEnhancedMetafile, file);
}

} // namespace velmora::loaders
