#pragma once

#include "desktop/LiveDesktop.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QDBusConnection>
#include <QJsonArray>

namespace velmora {

// KDE Plasma: the shell's desktop scripting over D-Bus sets and reads every desktop's
// org.kde.image wallpaper.
class KdeDesktop : public LiveDesktop {
public:
    explicit KdeDesktop(QDBusConnection bus = QDBusConnection::sessionBus());

    QString name() const override { return QStringLiteral("KDE Plasma"); }
    // The first desktop that shows a picture; a plain colour reads as no picture.
    std::optional<LiveWallpaper> read() override;
    // Every desktop; no picture switches them to the plain colour wallpaper.
    void apply(const LiveWallpaper& wallpaper) override;
    // plasmashell owns its name on the bus (without a bus the read names that failure).
    bool canTell() override;
    void whenItCanTell(QObject* context, const std::function<void()>& then) override;

    // FillMode: 3 tiled (4 and 5 read as tiled), 6 centred, 0 stretched, 2 fill (also span,
    // and Plasma's default), 1 fit.
    static int fillMode(DesktopLayout layout);
    static DesktopLayout layoutOfFillMode(int mode);

    // The scripts sent to plasmashell. The set script's first line is
    // "var velmora = {…};" holding plugin, image and fillMode; a null image or a negative
    // fillMode leaves that setting as it is.
    static QString readScript();
    static QString setScript(const QString& plugin, const QString& image, int fillMode);
    // Gives each desktop, in order, the plugin, image and fillMode of one entry of desktops
    // (the image settings are kept also where another plugin shows). A value a desktop holds
    // already is not written, so one Plasma left unwritten stays so.
    static QString replayScript(const QJsonArray& desktops);
    // Each desktop on its own screen shows its own part of our picture, stretched; empty when
    // fewer than two desktops have a screen.
    QString spanScript(const QJsonArray& desktops, const QString& picture);
    // What every desktop showed before our own file replaced it (read script's answer, kept
    // as every desktop keeps its record); put back whole when the picture the first of them
    // showed is set again.
    static QString beforeRecord();

private:
    // The wallpaper the read script's answer shows, as read gives it.
    static std::optional<LiveWallpaper> shownBy(const QJsonArray& desktops);
    // A record kept by earlier versions holds the bare answer; it is rewritten as a record
    // of today's form, so that an upgrade keeps it.
    static void upgradeRecord(const QString& record);

    QString evaluate(const QString& what, const QString& script);
    QJsonArray desktops(const QString& what);

    QDBusConnection m_bus;
};

} // namespace velmora
