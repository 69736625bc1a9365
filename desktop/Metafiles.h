#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace velmora {

// Where the system plays Windows metafiles itself (GDI on Windows), the player behind the
// WMF and EMF loaders. Each plays the part `source` of the picture (in pixels of its natural
// size) straight into an image of `size`, with the parts the records leave undrawn
// transparent, or returns a null image with error set to why not. choose runs on the natural
// size before any pixels are allocated, may throw, and gives the part and size; an empty
// source plays nothing and gives a null image with no error.
struct MetafilePart {
    QRect source;
    QSize size;
};
using MetafileChoice = std::function<MetafilePart(QSize natural)>;
QImage playEnhancedMetafile(const uchar* data, qint64 size, const MetafileChoice& choose,
                            QString& error);
QImage playWindowsMetafile(const uchar* data, qint64 size, const MetafileChoice& choose,
                           QString& error);

} // namespace velmora
