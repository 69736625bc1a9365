#pragma once

#include "desktop/DesktopBackground.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace velmora {

// The wallpaper as a desktop shows it, in the terms of "Control Panel\Desktop":
// tileWallpaper "1" = tiled; otherwise wallpaperStyle "0" = centred, anything else stretched.
struct LiveWallpaper {
    QString path;
    QString tileWallpaper;
    QString wallpaperStyle;
    bool operator==(const LiveWallpaper&) const = default;
};

// One backend per kind of desktop (X11 root window, GNOME family, KDE, XFCE, sway, none).
class LiveDesktop {
public:
    virtual ~LiveDesktop() = default;
    // Short name for messages: "X11", "GNOME", "KDE Plasma", …
    virtual QString name() const = 0;
    // What the desktop shows now; nullopt when it cannot tell (the store then stays as is).
    virtual std::optional<LiveWallpaper> read() = 0;
    // Shows the picture; throws PlatformError naming the desktop and what failed.
    virtual void apply(const LiveWallpaper& wallpaper) = 0;
    // The colours the desktop shows where its picture leaves the screen free; nullopt when it
    // keeps none of its own (the store's desktop colour then stands). Throws as read().
    virtual std::optional<DesktopBackground> background() { return std::nullopt; }
    // False while the service that shows the wallpaper is not up yet (programs started with
    // the session race the desktop's shell, which may also be restarting): read() and apply()
    // would fail now.
    virtual bool canTell() { return true; }
    // Calls then once, on context's thread, when the desktop has come up and can say what it
    // shows; never when it does not within the desktop's own bound, or once context is gone.
    // Waits without blocking.
    virtual void whenItCanTell(QObject* context, const std::function<void()>& then) {
        (void)context;
        (void)then;
    }
};

// The backend in use: chosen once from the environment unless a test installed one.
LiveDesktop& liveDesktop();
// nullptr: back to the chosen one. Returns the override it replaces.
LiveDesktop* setLiveDesktop(LiveDesktop* desktop);

// Picks the backend for this session (XDG_CURRENT_DESKTOP, then what runs).
std::unique_ptr<LiveDesktop> chooseLiveDesktop();

// Desktops that paint the picture themselves (the X11 root window) take the whole picture laid
// out at their size over the background colour, as the canvas lays it out, so both show every
// layout alike and one decode serves both; the program installs the canvas's renderer at start.
using DesktopPictureRenderer =
    std::function<QImage(const LiveWallpaper& wallpaper, QSize size, const QColor& background)>;
void setDesktopPictureRenderer(DesktopPictureRenderer renderer);

// No live desktop: the store alone holds the values.
class StoreOnlyDesktop : public LiveDesktop {
public:
    QString name() const override { return QStringLiteral("none"); }
    std::optional<LiveWallpaper> read() override { return std::nullopt; }
    void apply(const LiveWallpaper&) override {}
};

} // namespace velmora
