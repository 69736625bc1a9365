#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

namespace velmora::loaders {

// The picture a GNOME background XML shows at `now` on a screen of that size: the slide of
// the (looping) slideshow that `now` falls in, a transition counting as its nearer end, and
// among a file's <size> entries the one GNOME picks. Relative names are taken from the
// XML's folder. Throws PlatformError when the XML is not a background.
QString gnomeBackgroundPicture(const QString& xmlPath, const QByteArray& xml, QSize screen,
                               const QDateTime& now);

// The KDE wallpaper package that path is or lies in (a folder holding contents/images), or
// an empty text.
QString kdePackageRoot(const QString& path);

// The image of the package that fits the screen best, as Plasma picks it from the
// contents/images/<W>x<H>.<ext> names; empty when none is named so.
QString kdePackagePicture(const QString& packageRoot, QSize screen);

} // namespace velmora::loaders
