#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

#include "compose/loaders/PictureLoader.h"

namespace velmora::loaders {

// What a GNOME background XML shows at `now` on a screen of that size: the slide of the
// (looping) slideshow that `now` falls in and, inside a transition, the picture it goes to
// with the share of the way gone (GNOME shows the blend). Among a file's <size> entries, the
// one GNOME picks. Relative names are taken from the XML's folder.
struct BackgroundShown {
    QString picture;
    QString next;     // empty outside a transition
    double share = 0; // of next, 0 to 1
};

// Throws PlatformError when the XML is not a background.
BackgroundShown gnomeBackgroundPicture(const QString& xmlPath, const QByteArray& bytes,
                                       QSize screen, const QDateTime& now);

// The view that shows the same part of another picture as `shown` does of its own, at the
// same size: the frame a transition's second picture is stretched to.
PictureView sameFrame(const Picture& shown, QSize natural);

// `over` drawn on `under` at the given opacity; over is in the frame sameFrame gave.
Picture blend(Picture under, const Picture& over, double opacity);

// The KDE wallpaper package that path is or lies in (a folder holding contents/images), or
// an empty text.
QString kdePackageRoot(const QString& path);

// The image of the package that fits the screen best, as Plasma picks it from the
// contents/images/<W>x<H>.<ext> names; empty when none is named so.
QString kdePackagePicture(const QString& packageRoot, QSize screen);

} // namespace velmora::loaders
