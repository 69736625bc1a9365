#pragma once

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

namespace velmora {

// The part of a picture that will be shown, in the picture's own pixels, and the size in
// canvas pixels it will be drawn at. A loader decodes no more than that part and may decode
// it smaller, never below size.
struct PictureView {
    QRect source;
    QSize size;
};

// Chooses the view once the loader knows the picture's natural size.
using ViewOf = std::function<PictureView(QSize natural)>;

// A loaded picture: image holds the part source of a picture of size natural, possibly
// scaled down. Transparent parts keep their alpha.
struct Picture {
    QImage image;
    QSize natural;
    QRectF source;
};

// Loads a wallpaper picture. The extension says whether it is a picture at all (bmp, jpg,
// jpeg, tif, tiff, ico, wmf, emf, png, webp, gif, svg, svgz, xml and what Qt's image plugins
// read; letter case ignored); the content says which decoder reads it. A name without a known
// extension goes by the extension of the file its links lead to, else by its content. A GNOME
// background XML picks the picture GNOME shows at `now` on a screen of that size; a folder, or a
// file inside one, that is a KDE wallpaper package picks the image Plasma would.
// Throws PlatformError with the format's message on any failure, truncation included.
Picture loadPicture(const QString& path, const ViewOf& view, QSize screen,
                    const QDateTime& now = QDateTime::currentDateTime());

// The whole picture, or when shrinkTo is valid a picture about to be stretched to that size
// (a loader may then decode smaller, never below shrinkTo). May carry alpha. Without shrinkTo a
// metafile is played at the size it declares: for tests and tools that want the picture itself;
// the program always loads through a view (renderWallpaper).
QImage loadPicture(const QString& path, QSize shrinkTo = QSize());

} // namespace velmora
