#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

class X11Session;

// The program itself (the real velmora binary) in a session, read where the user sees it.
namespace login {

// Where the program writes its autostart entry in a home.
QString entryPath(const QString& configHome);

// A first run on the session's display and bus: velmora started as a user starts it, its
// 登录时启动 item clicked through its exported menu, as a panel that draws the menu sends the
// click (a stand-in watcher, tests/e2e's, is the panel here), then 退出 the same way. Gives
// what failed, empty once the program wrote its entry and ended with 0.
QString tickLoginStart(X11Session& session, const QDBusConnection& bus, const QString& velmora);

// Programs running that binary in that home, by process id.
QList<qint64> running(const QString& velmora, const QString& home);
// Ends every process whose HOME is that home: what a session left behind in other groups.
void endLeftovers(const QString& home);

// The program's icon in a notification area: an item of that process registered with the
// bus's StatusNotifierWatcher, or an X window of it embedded in an XEmbed tray (viewable,
// inside another window, not managed by the window manager). Says which, empty when none.
QString iconShown(const QDBusConnection& bus, qint64 pid);
// The X windows of that process the user sees (viewable, WM_STATE Normal), with their titles.
QStringList shownWindows(qint64 pid);
// The windows of that process sway shows, with their titles (its tree's visible nodes).
QStringList swayShownWindows(qint64 pid);
// The X windows of that process the window manager holds minimised (WM_STATE Iconic).
QStringList minimisedWindows(qint64 pid);

} // namespace login
