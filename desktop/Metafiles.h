#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace velmora {

// Where the system plays Windows metafiles itself (GDI on Windows), the player behind the
// WMF and EMF loaders. Each returns the picture at its natural size with the parts the
// records leave undrawn transparent, or a null image with error set to why not.
// checkSize runs on the natural size before any pixels are allocated and may throw.
using MetafileSizeCheck = std::function<void(QSize natural)>;
QImage playEnhancedMetafile(const uchar* data, qint64 size, const MetafileSizeCheck& checkSize,
                            QString& error);
QImage playWindowsMetafile(const uchar* data, qint64 size, const MetafileSizeCheck& checkSize,
                           QString& error);

} // namespace velmora
