#pragma once

#include "desktop/LiveDesktop.h"
#include "desktop/linux/DesktopChooserSupport.h"

namespace velmora {

// sway and the other wlroots compositors: the picture is drawn by a swaybg we start and keep.
// What we last set is remembered in $XDG_RUNTIME_DIR/velmora/swaybg.json, since swaybg cannot
// be asked.
class SwayDesktop : public LiveDesktop {
public:
    explicit SwayDesktop(QString name = QStringLiteral("sway"));

    QString name() const override { return m_name; }
    // What we last set; nullopt before the first apply of this session.
    std::optional<LiveWallpaper> read() override;
    // Starts the new swaybg, then ends the one we started before, so the picture never drops.
    void apply(const LiveWallpaper& wallpaper) override;

    // swaybg -m: tile, center, stretch.
    static QString mode(WallpaperLayout layout);
    static WallpaperLayout layoutOfMode(const QString& mode);

    static QString stateFile();

private:
    QString m_name;
};

} // namespace velmora
