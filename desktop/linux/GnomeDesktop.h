#pragma once

#include "desktop/LiveDesktop.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QString>
#include <optional>

namespace velmora {

// The desktops that keep their wallpaper in GSettings, driven through the gsettings tool.
class GnomeDesktop : public LiveDesktop {
public:
    // GNOME, Unity, Budgie and Pantheon share org.gnome.desktop.background.
    enum class Flavour { Gnome, Unity, Budgie, Pantheon, Cinnamon, Mate };

    explicit GnomeDesktop(Flavour flavour);

    QString name() const override;
    std::optional<LiveWallpaper> read() override;
    void apply(const LiveWallpaper& wallpaper) override;
    // primary-color, secondary-color and color-shading-type; nullopt when a colour is not one
    // Qt reads.
    std::optional<DesktopBackground> background() override;

    QString schema() const;
    // picture-filename (a plain path) on MATE, picture-uri elsewhere.
    QString pictureKey() const;

    // picture-options: wallpaper, centered, stretched, zoom (fill), scaled (fit), spanned;
    // the rest read as stretched.
    static QString pictureOption(DesktopLayout layout);
    static DesktopLayout layoutOfOption(const QString& option);

    // A GVariant text string literal and back, as gsettings takes and prints them.
    static QString variantText(const QString& text);
    static QString textOfVariant(const QString& printed);

private:
    QString get(const QString& what, const QString& schema, const QString& key);
    void set(const QString& key, const QString& value);
    bool hasDarkPicture(const QString& what);
    // picture-uri-dark while the dark scheme is chosen, else pictureKey().
    QString shownKey(const QString& what);
    // The picture shown under key: none for "none", nor for the desktop's own default when it
    // names no installed file, since the desktop then shows its colours.
    QString shownPicture(const QString& what, const QString& option, const QString& key);
    // The key's value as the schema (with the distribution's overrides) gives it to a first
    // login, whatever the user has set since.
    QString defaultValue(const QString& what, const QString& key);
    QString pictureValue(const QString& path) const;
    QString pathOfValue(const QString& value) const;

    Flavour m_flavour;
    std::optional<bool> m_hasDark;
};

} // namespace velmora
