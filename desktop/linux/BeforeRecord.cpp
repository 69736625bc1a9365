/*
 * Remembers what a desktop was set to before our own wallpaper took over, and hands it back once.
 * The record is a small JSON object: an array with the path, tiling and style that were shown, and
 * the desktop's values, which are passed through unread.
 */
#include "desktop/linux/BeforeRecord.h"

#include "desktop/DesktopWallpaper.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace velmora {

namespace {
const QString& kOwnName = MottoWallpaperName;
const QString kShown = QStringLiteral("shown");
const QString kValues = QStringLiteral("values");
} // namespace

QString beforeRecordFile(const QString& name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/") + name;
}

void keepBefore(const QString& record, const LiveWallpaper& wanted,
                const std::function<std::optional<LiveWallpaper>()>& shown,
                const std::function<QJsonValue()>& values) {
    if (fileNamePart(wanted.path) != kOwnName)
        return;
    const std::optional<LiveWallpaper> now = shown();
    // If our picture is already up, the present values are our own, and keeping them would
    // overwrite the earlier record.
    if (!now || fileNamePart(now->path) == kOwnName)
        return;
    writeBefore(record, *now, values());
}

void writeBefore(const QString& record, const LiveWallpaper& shown, const QJsonValue& values) {
    const QJsonObject kept{
        {kShown, QJsonArray{shown.path, shown.tileWallpaper, shown.wallpaperStyle}},
        {kValues, values}};
    // Opening for writing empties the file, so only the latest record is kept.
    QFile file(record);
    if (QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

QJsonValue takeBefore(const QString& record, const LiveWallpaper& wanted) {
    QFile file(record);
    if (fileNamePart(wanted.path) == kOwnName || !file.open(QIODevice::ReadOnly))
        return QJsonValue::Undefined;
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QJsonArray shown = kept.value(kShown).toArray();
    // Reading past the end of a QJsonArray gives an undefined value, hence an empty string, so a
    // damaged record gets as far as the size check below.
    const LiveWallpaper before{shown.at(0).toString(), shown.at(1).toString(),
                               shown.at(2).toString()};
    if (shown.size() != 3 || before.path != wanted.path || layoutOf(before) != layoutOf(wanted))
        return QJsonValue::Undefined;
    // Removed only after a match; a request for another picture leaves the record in place.
    file.remove();
    return kept.value(kValues);
}

} // namespace velmora
