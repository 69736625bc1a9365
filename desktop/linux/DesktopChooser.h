#pragma once

#include "desktop/LiveDesktop.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <memory>

namespace velmora {

enum class SessionDesktop {
    Unknown,
    Gnome,
    Unity,
    Budgie,
    Pantheon,
    Cinnamon,
    Mate,
    Xfce,
    Kde,
    Sway
};

// From XDG_CURRENT_DESKTOP: its entries in order, each matched by substring in any case.
SessionDesktop sessionDesktopFromName(const QString& currentDesktop);
// From what runs: a SWAYSOCK inside our XDG_RUNTIME_DIR, then the programs a desktop session
// keeps running.
SessionDesktop sessionDesktopFromPrograms(const QProcessEnvironment& env,
                                          const QStringList& programs);
// The names of the current user's processes that run with the given XDG_RUNTIME_DIR, that is
// in the same session; none for an empty folder. A test's temporary home has a folder of its
// own, so it never finds, and then drives, the desktop of the session it runs in.
QStringList runningPrograms(const QString& runtimeDir);

// The backend for one kind of session desktop; nullptr for Unknown.
std::unique_ptr<LiveDesktop> makeSessionDesktop(SessionDesktop desktop);

// The GNOME family, XFCE, KDE Plasma or sway backend for this session; nullptr when none fits,
// so the caller can fall back to the X11 root window or the store alone.
std::unique_ptr<LiveDesktop> chooseSessionDesktop(const QProcessEnvironment& env);

} // namespace velmora
