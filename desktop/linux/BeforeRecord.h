#pragma once

#include "desktop/LiveDesktop.h"

#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

// Our own MottoWallpaper.bmp replaces a desktop's settings; what they held before is kept in
// $XDG_DATA_HOME/velmora/<name>, with the wallpaper they showed, so that putting back that
// wallpaper puts back every value byte for byte.
QString beforeRecordFile(const QString& name);

// Keeps values as what the desktop held while it showed shown.
void writeBefore(const QString& record, const LiveWallpaper& shown, const QJsonValue& values);

// Before wanted is shown: keeps values and shown when wanted is our own file and the desktop
// does not show our own file already.
// Both are asked only then.
void keepBefore(const QString& record, const LiveWallpaper& wanted,
                const std::function<std::optional<LiveWallpaper>()>& shown,
                const std::function<QJsonValue()>& values);

// Before any other wallpaper is shown: the kept values when they showed wanted's picture in
// wanted's layout, and the record is gone; otherwise undefined.
QJsonValue takeBefore(const QString& record, const LiveWallpaper& wanted);

} // namespace velmora
