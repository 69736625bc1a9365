/*
 * Finds the wallpaper that Plasma's chosen look-and-feel package names as its default. The package
 * name comes from the kdeglobals files, the picture's name from that package's defaults file, and
 * the picture itself from the installed wallpapers. Each step reads files afresh, and a step that
 * finds nothing yields an empty string, which the next step or the caller has to handle.
 */
#include "desktop/linux/PlasmaDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace velmora {

namespace {

// One entry of a KDE configuration file; group is the whole header line without its
// brackets' outer pair, as "KDE" or "kdeglobals][KDE". Entries flagged [$…] count as well.
QString configEntry(const QString& file, const QString& group, const QString& key) {
    // An empty or unreadable path ends here with an empty result, which covers a package whose
    // defaults file was not located.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool in = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            in = line == u'[' + group + u']';
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!in || eq < 0)
            continue;
        QString name = line.left(eq).trimmed();
        // "Image[$e]" is cut to "Image" and matches; a translated key such as "Name[de]" keeps its
        // suffix and does not.
        if (const qsizetype flags = name.indexOf(QLatin1String("[$")); flags >= 0)
            name.truncate(flags);
        if (name == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// The first of the user's, then the system's configuration files that holds the entry.
QString cascadedEntry(const QString& name, const QString& group, const QString& key) {
    // The user's folder is listed first, so it wins. An empty value counts as missing and the
    // search goes on.
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (QString value = configEntry(dir + u'/' + name, group, key); !value.isEmpty())
            return value;
    return QString();
}

} // namespace

QString plasmaDefaultWallpaper() {
    QString lookAndFeel = cascadedEntry(QStringLiteral("kdeglobals"), QStringLiteral("KDE"),
                                        QStringLiteral("LookAndFeelPackage"));
    if (lookAndFeel.isEmpty())
        lookAndFeel = QStringLiteral("org.kde.breeze.desktop");
    const QString defaults = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("plasma/look-and-feel/%1/contents/defaults").arg(lookAndFeel));
    const QString image =
        configEntry(defaults, QStringLiteral("Wallpaper"), QStringLiteral("Image"));
    // Without this return, the lookup below would search for "wallpapers/" and could give back
    // that folder itself.
    if (image.isEmpty())
        return QString();
    if (QFileInfo(image).isAbsolute())
        return QFileInfo::exists(image) ? image : QString();
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("wallpapers/") + image,
                                  QStandardPaths::LocateDirectory);
}

} // namespace velmora
