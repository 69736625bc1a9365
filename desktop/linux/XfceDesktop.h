#pragma once

#include "desktop/LiveDesktop.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QJsonObject>
#include <QStringList>

namespace velmora {

// XFCE keeps one backdrop per monitor and workspace in the xfconf channel xfce4-desktop.
class XfceDesktop : public LiveDesktop {
public:
    QString name() const override { return QStringLiteral("XFCE"); }
    // The first backdrop in property order.
    std::optional<LiveWallpaper> read() override;
    // Every backdrop; when none is stored yet, workspace 0 of each screen Qt knows.
    void apply(const LiveWallpaper& wallpaper) override;

    // image-style: 1 centred, 2 tiled, 3 stretched, 4 fit, 5 fill (also when nothing is
    // stored), 6 span; 0 shows no picture.
    static int imageStyle(DesktopLayout layout);
    static DesktopLayout layoutOfStyle(int style);

private:
    QStringList properties(const QString& what);
    static QStringList backdropImages(const QStringList& properties);
    QString query(const QString& what, const QString& property);
    void store(const QString& property, const QString& type, const QString& value);
    // Every backdrop's picture and style as stored, by property.
    QJsonObject backdropValues(const QStringList& all);
    // Gives every backdrop the values kept by backdropValues; a style not kept is removed.
    void putBack(const QStringList& all, const QJsonObject& kept);
};

} // namespace velmora
