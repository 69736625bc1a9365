#pragma once

#include "desktop/LiveDesktop.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QJsonArray>
#include <QStringList>

namespace velmora {

// sway and the other wlroots compositors: the picture is drawn by a swaybg we start and keep.
// What we last set is remembered in $XDG_RUNTIME_DIR/velmora/swaybg.json, since swaybg cannot
// be asked.
class SwayDesktop : public LiveDesktop {
public:
    explicit SwayDesktop(QString name = QStringLiteral("sway"));

    QString name() const override { return m_name; }
    // What we last set; before the first apply of this session, under sway itself the
    // picture its configuration names, elsewhere nullopt.
    std::optional<LiveWallpaper> read() override;
    // Starts the new swaybg, then ends the one we started before, so the picture never drops.
    void apply(const LiveWallpaper& wallpaper) override;

    // swaybg -m: tile, center, stretch, fill, fit; span is ours (each output its own part).
    static QString mode(DesktopLayout layout);
    static DesktopLayout layoutOfMode(const QString& mode);

    static QString stateFile();

    // Under sway (SWAYSOCK set, swaymsg found) the picture is set through sway's own
    // "output * bg", since sway's swaybg stays above any other.
    static bool viaSway();
    // The first "output … bg <file> <mode>" of a sway configuration; nullopt when none, or
    // when it names a variable.
    static std::optional<LiveWallpaper> configuredWallpaper(const QString& config);
    // A sway command line split into words, quotes removed.
    static QStringList commandWords(const QString& line);
    // A word quoted for a sway command.
    static QString quoted(const QString& word);

private:
    // The text of sway's configuration; what names the failure in a message.
    QString configText(const QString& what);
    // Every "output … bg …" line of sway's configuration, as sway runs them; empty when one
    // names a variable.
    QJsonArray configuredBackgrounds();
    // One "output NAME bg <part> stretch" per active output, each showing its own part of our
    // picture, which covers the outputs' bounding box; empty with fewer than two outputs.
    QStringList spanCommands(const QString& path);

    QString m_name;
};

} // namespace velmora
