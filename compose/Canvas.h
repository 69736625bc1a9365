#pragma once

#include "desktop/DesktopWallpaper.h"

#include <QImage>
#include <QString>

namespace velmora {

// What the refresh keeps between runs. Start-up sets FirstRefresh to true right before its
// own refresh; it turns false for good once a refresh has got a picture past the load.
struct CanvasState {
    QString CurrentWallpaper; // the Wallpaper value read by the latest refresh
    bool FirstRefresh = true;
};

// Status bar panels 1 to 3 after a refresh (panel 0 keeps its fixed caption).
struct RefreshResult {
    QString resolutionText; // panel 1: "WxH" of the virtual desktop
    QString mottoFileText;  // panel 2: the current motto file
    QString wallpaperText;  // panel 3: CurrentWallpaper
};

// Re-renders the desktop wallpaper onto the canvas, a Format_RGB888 image of the whole
// virtual desktop, and keeps "Control Panel\Desktop" OriginalWallpaper up to date.
// Throws PlatformError (registry, file or picture) and then leaves what was done before the
// failing step: a failed load leaves the canvas resized but unpainted, state.CurrentWallpaper
// updated and state.FirstRefresh unchanged.
RefreshResult refreshCanvas(QImage& canvas, CanvasState& state, const QString& currentMottoFile);

} // namespace velmora
