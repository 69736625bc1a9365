// The WMF and EMF loaders where the system plays metafiles itself (Windows).
#include "compose/loaders/LoaderSupport.h"
#include "desktop/Metafiles.h"

namespace velmora::loaders {

namespace {

using Player = QImage (*)(const uchar*, qint64, const MetafileChoice&, QString&);

// Played at the size it is shown, only the part that shows, as the other platforms do.
Picture playWith(Player player, const PictureBytes& file, const ViewOf& view) {
    QString error;
    QSize natural;
    PictureView chosen;
    QImage image = player(
        file.data, file.size,
        [&](QSize size) {
            natural = size;
            chosen = checkedView(file, size, view);
            if (!chosen.source.isEmpty() && !chosen.size.isEmpty())
                checkPictureSize(file.path, chosen.size.width(), chosen.size.height());
            return MetafilePart{chosen.source, chosen.size};
        },
        error);
    if (image.isNull() && (natural.isEmpty() || !chosen.source.isEmpty()))
        throwError(QStringLiteral("Metafile \"%1\" is not valid: %2").arg(file.path, error));
    return {std::move(image), natural, QRectF(chosen.source)};
}

} // namespace

Picture loadWmf(const PictureBytes& file, const ViewOf& view) {
    return playWith(playWindowsMetafile, file, view);
}

Picture loadEmf(const PictureBytes& file, const ViewOf& view) {
    return playWith(playEnhancedMetafile, file, view);
}

} // namespace velmora::loaders
