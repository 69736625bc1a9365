#include "desktop/LiveDesktop.h"

#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/Registry.h"
#include "desktop/windows/LastError.h"

#include <windows.h>

namespace velmora {

namespace {

const QString kWallpaper = QStringLiteral("Wallpaper");
const QString kTile = QStringLiteral("TileWallpaper");
const QString kStyle = QStringLiteral("WallpaperStyle");
const QString kSpanStyle = QStringLiteral("22");

QString stringOrEmpty(const Registry& reg, const QString& name) {
    const auto value = reg.ReadValue(name);
    return value && (value->type == RegType::Sz || value->type == RegType::ExpandSz)
               ? reg.ReadString(name)
               : QString();
}

// This key is also the store: the layout our spanned picture replaces is kept beside it, and
// comes back with the next picture that is not ours.
LiveWallpaper withLayoutUnderOurs(Registry& reg, const LiveWallpaper& asked) {
    const LiveWallpaper current{stringOrEmpty(reg, kWallpaper), stringOrEmpty(reg, kTile),
                                stringOrEmpty(reg, kStyle)};
    // The reload asks for our picture spanned when there are several monitors.
    const bool spanned =
        asked.tileWallpaper == QLatin1String("0") && asked.wallpaperStyle == kSpanStyle;
    if (isMottoWallpaperFile(asked.path) && spanned) {
        if (!reg.ValueExists(OriginalTileWallpaper) &&
            (current.tileWallpaper != asked.tileWallpaper ||
             current.wallpaperStyle != asked.wallpaperStyle)) {
            reg.WriteString(OriginalTileWallpaper, current.tileWallpaper);
            reg.WriteString(OriginalWallpaperStyle, current.wallpaperStyle);
        }
        return asked;
    }
    if (isMottoWallpaperFile(asked.path) || !reg.ValueExists(OriginalTileWallpaper))
        return asked;
    LiveWallpaper wallpaper = asked;
    // Only the layout we set gives way; one the user chose since then stays.
    if (spanned) {
        wallpaper.tileWallpaper = stringOrEmpty(reg, OriginalTileWallpaper);
        wallpaper.wallpaperStyle = stringOrEmpty(reg, OriginalWallpaperStyle);
    }
    reg.DeleteValue(OriginalTileWallpaper);
    reg.DeleteValue(OriginalWallpaperStyle);
    return wallpaper;
}

// Windows keeps the wallpaper in the user's "Control Panel\Desktop" key, which is also the
// store's key: reading it is reading what the desktop shows, and SystemParametersInfo makes
// Explorer repaint from it.
class WindowsDesktop : public LiveDesktop {
public:
    QString name() const override { return QStringLiteral("Windows"); }

    std::optional<LiveWallpaper> read() override {
        Registry reg;
        if (!reg.OpenKey(QString::fromLatin1(kDesktopKey), false))
            return std::nullopt;
        return LiveWallpaper{stringOrEmpty(reg, kWallpaper), stringOrEmpty(reg, kTile),
                             stringOrEmpty(reg, kStyle)};
    }

    void apply(const LiveWallpaper& asked) override {
        Registry reg;
        if (!reg.OpenKey(QString::fromLatin1(kDesktopKey), true))
            throw PlatformError(QStringLiteral("Windows: the key \"%1\" cannot be opened")
                                    .arg(QString::fromLatin1(kDesktopKey)));
        const LiveWallpaper wallpaper = withLayoutUnderOurs(reg, asked);
        // The layout is read when the picture is set, so it goes in first; values already
        // right are left alone.
        for (const auto& [name, text] : {std::pair{kTile, wallpaper.tileWallpaper},
                                         std::pair{kStyle, wallpaper.wallpaperStyle}}) {
            if (!reg.ValueExists(name) || stringOrEmpty(reg, name) != text)
                reg.WriteString(name, text);
        }
        std::wstring path = wallpaper.path.toStdWString();
        if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                                   SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
            throw PlatformError(QStringLiteral("Windows refused the wallpaper \"%1\" (%2)")
                                    .arg(wallpaper.path, lastErrorText()));
    }
};

} // namespace

// Explorer paints the picture itself.
void setDesktopPictureRenderer(DesktopPictureRenderer) {}

std::unique_ptr<LiveDesktop> chooseLiveDesktop() {
    return std::make_unique<WindowsDesktop>();
}

} // namespace velmora
