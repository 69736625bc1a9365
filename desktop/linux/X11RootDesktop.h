#pragma once

#include "desktop/LiveDesktop.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>

namespace velmora {

// Any X11 session without a desktop of its own: the picture becomes the root window's
// background pixmap, announced through _XROOTPMAP_ID and ESETROOT_PMAP_ID the way the
// usual root setters do, so they and we free each other's pixmaps. The pixmap lives on
// after we disconnect (RetainPermanent on a short-lived connection of its own).
class X11RootDesktop : public LiveDesktop {
public:
    // Loads a picture; shrinkTo is valid when it will be stretched to that size (a loader
    // may then decode smaller, never below it). Throws PlatformError on failure.
    using PictureLoader = std::function<QImage(const QString& path, QSize shrinkTo)>;

    // displayName empty: $DISPLAY.
    explicit X11RootDesktop(QByteArray displayName = {});

    // True when an X server answers on that display.
    static bool canConnect(const QByteArray& displayName = {});

    QString name() const override { return QStringLiteral("X11"); }
    // The wallpaper we set last, while the root still shows our pixmap. Another setter's
    // pixmap is copied, pixel for pixel, to a file under copiedPicturesFolder() and read as
    // that file, tiled (the server repeats a background pixmap from the corner). nullopt when
    // the root has no pixmap at all, or no server answers.
    std::optional<LiveWallpaper> read() override;
    // Renders the picture at the root size as the values say and installs it. An empty
    // path, or a picture that cannot be loaded, shows the plain background colour.
    void apply(const LiveWallpaper& wallpaper) override;

    // The loader used by apply when no renderer is set. By default Qt's image readers (our own
    // wallpaper is always a 24-bit BMP); the program sets the renderer instead, which draws
    // every format the canvas knows at the size it shows. Empty: back to the default.
    // Returns the loader it replaces.
    static PictureLoader setPictureLoader(PictureLoader loader);
    // When set, apply takes the laid-out picture from it instead of loading and rendering.
    static void setPictureRenderer(DesktopPictureRenderer renderer);

    // The root background for a picture: tiled when tileWallpaper is "1", else centred on
    // the background colour when wallpaperStyle is "0", else stretched. A null picture gives
    // the plain colour. Format_RGB32.
    static QImage render(const QImage& picture, QSize rootSize, const LiveWallpaper& layout,
                         const QColor& background);

    // Name of the root window property that records what we installed.
    static constexpr const char* kOwnProperty = "_VELMORA_WALLPAPER";

private:
    QByteArray m_display;
};

} // namespace velmora
