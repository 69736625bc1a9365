/*
 * Works out which desktop runs this session and builds the matching LiveDesktop backend.
 * chooseSessionDesktop trusts XDG_CURRENT_DESKTOP first and looks at the sway socket and the
 * running programs only when that names nothing known. Both ways end in a SessionDesktop value,
 * which makeSessionDesktop turns into an object; six of the desktops share GnomeDesktop and differ
 * by its Flavour.
 */
#include "desktop/linux/DesktopChooser.h"

#include "desktop/linux/GnomeDesktop.h"
#include "desktop/linux/KdeDesktop.h"
#include "desktop/linux/SwayDesktop.h"
#include "desktop/linux/XfceDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace velmora {

namespace {
// In kNames, part is matched anywhere inside an entry; in kPrograms it must be the whole program
// name.
struct NameMatch {
    const char* part;
    SessionDesktop desktop;
};

// The more specific names first: a Cinnamon or Budgie session may also mention GNOME.
constexpr NameMatch kNames[] = {
    {"cinnamon", SessionDesktop::Cinnamon}, {"mate", SessionDesktop::Mate},
    {"unity", SessionDesktop::Unity},       {"budgie", SessionDesktop::Budgie},
    {"pantheon", SessionDesktop::Pantheon}, {"gnome", SessionDesktop::Gnome},
    {"xfce", SessionDesktop::Xfce},         {"kde", SessionDesktop::Kde},
    {"plasma", SessionDesktop::Kde},        {"sway", SessionDesktop::Sway},
    {"wlroots", SessionDesktop::Sway},      {"hyprland", SessionDesktop::Sway},
    {"river", SessionDesktop::Sway},        {"wayfire", SessionDesktop::Sway},
    {"labwc", SessionDesktop::Sway},
};

// Table order decides when several of these run at once. Linux cuts the names in /proc/<pid>/comm
// to 15 characters, so a longer name added here would never match.
constexpr NameMatch kPrograms[] = {
    {"cinnamon", SessionDesktop::Cinnamon}, {"mate-session", SessionDesktop::Mate},
    {"mate-panel", SessionDesktop::Mate},   {"budgie-panel", SessionDesktop::Budgie},
    {"gala", SessionDesktop::Pantheon},     {"plasmashell", SessionDesktop::Kde},
    {"xfdesktop", SessionDesktop::Xfce},    {"xfce4-session", SessionDesktop::Xfce},
    {"sway", SessionDesktop::Sway},         {"gnome-shell", SessionDesktop::Gnome},
};
} // namespace

SessionDesktop sessionDesktopFromName(const QString& currentDesktop) {
    // The order of the entries counts before that of the table: "ubuntu:GNOME" finds nothing for
    // "ubuntu" and then gives Gnome, while "Budgie:GNOME" stops at Budgie.
    for (const QString& entry : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        for (const NameMatch& match : kNames) {
            if (entry.contains(QLatin1String(match.part), Qt::CaseInsensitive))
                return match.desktop;
        }
    }
    return SessionDesktop::Unknown;
}

SessionDesktop sessionDesktopFromPrograms(const QProcessEnvironment& env,
                                          const QStringList& programs) {
    const QString runtimeDir = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The added slash makes the folder match as a whole: with "/run/user/10", a socket in
    // "/run/user/1000/" is not taken for ours.
    if (!runtimeDir.isEmpty() &&
        env.value(QStringLiteral("SWAYSOCK")).startsWith(runtimeDir + QLatin1Char('/')))
        return SessionDesktop::Sway;
    for (const NameMatch& match : kPrograms) {
        if (programs.contains(QLatin1String(match.part)))
            return match.desktop;
    }
    return SessionDesktop::Unknown;
}

QStringList runningPrograms(const QString& runtimeDir) {
    QStringList names;
    if (runtimeDir.isEmpty())
        return names;
    // Built as a complete "name=value" entry in the file system's encoding, to be compared byte
    // for byte with the entries of environ.
    const QByteArray wanted = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDir);
    const uint me = ::getuid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toUInt(&numeric);
        // Only the numeric folders in /proc are processes. Testing the owner first avoids opening
        // files of other users.
        if (!numeric || QFileInfo(proc.filePath(entry)).ownerId() != me)
            continue;
        QFile variables(proc.filePath(entry) + QStringLiteral("/environ"));
        // The variables in environ are separated by NUL bytes, so contains compares whole entries.
        // A process that has ended meanwhile fails to open and is skipped.
        if (!variables.open(QIODevice::ReadOnly) ||
            !variables.readAll().split('\0').contains(wanted))
            continue;
        // The name in comm ends with a line break, which trimmed takes off.
        QFile comm(proc.filePath(entry) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    names.removeDuplicates();
    return names;
}

std::unique_ptr<LiveDesktop> makeSessionDesktop(SessionDesktop desktop) {
    using Flavour = GnomeDesktop::Flavour;
    // There is no default case, so a compiler can warn when a new SessionDesktop value is not
    // handled here.
    switch (desktop) {
    case SessionDesktop::Gnome:
        return std::make_unique<GnomeDesktop>(Flavour::Gnome);
    case SessionDesktop::Unity:
        return std::make_unique<GnomeDesktop>(Flavour::Unity);
    case SessionDesktop::Budgie:
        return std::make_unique<GnomeDesktop>(Flavour::Budgie);
    case SessionDesktop::Pantheon:
        return std::make_unique<GnomeDesktop>(Flavour::Pantheon);
    case SessionDesktop::Cinnamon:
        return std::make_unique<GnomeDesktop>(Flavour::Cinnamon);
    case SessionDesktop::Mate:
        return std::make_unique<GnomeDesktop>(Flavour::Mate);
    case SessionDesktop::Xfce:
        return std::make_unique<XfceDesktop>();
    case SessionDesktop::Kde:
        return std::make_unique<KdeDesktop>();
    case SessionDesktop::Sway:
        return std::make_unique<SwayDesktop>();
    case SessionDesktop::Unknown:
        break;
    }
    return nullptr;
}

std::unique_ptr<LiveDesktop> chooseSessionDesktop(const QProcessEnvironment& env) {
    SessionDesktop desktop =
        sessionDesktopFromName(env.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    // The scan opens files for many processes, so it is left for sessions whose name is absent or
    // unknown. If it finds nothing either, the result is nullptr.
    if (desktop == SessionDesktop::Unknown)
        desktop = sessionDesktopFromPrograms(
            env, runningPrograms(env.value(QStringLiteral("XDG_RUNTIME_DIR"))));
    return makeSessionDesktop(desktop);
}

} // namespace velmora
