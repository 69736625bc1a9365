#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace velmora {

// A desktop without a span of its own shows our picture as one part per monitor.
struct MonitorRect {
    QString monitor; // the desktop's name for it
    QRect rect;      // in the desktop's coordinates
};
struct MonitorPicture {
    QString monitor;
    QString file;
};

// Where the parts live: $XDG_DATA_HOME/velmora/monitor-pictures.
QString monitorPicturesFolder();

// Cuts the picture at path, which covers the monitors' bounding box, into one part per
// monitor and writes each as a file of ours named after the monitor and its content (a new
// picture is a new name, so a desktop that caches by name shows it). Parts no monitor uses
// now are removed. Throws PlatformError "<desktop>: could not set the wallpaper: …".
QList<MonitorPicture> writeMonitorPictures(const QString& desktop, const QString& path,
                                           const QList<MonitorRect>& monitors);

// The picture a part was cut from, for a desktop that reads back only the parts; empty when
// file is not one of our current parts.
QString monitorPictureSource(const QString& file);

// Removes our parts (by our own name pattern only) other than those in keep.
void removeMonitorPictures(const QStringList& keep);

} // namespace velmora
