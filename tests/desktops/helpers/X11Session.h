#pragma once

#include "support/TempHome.h"

#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

// What a first login starts from: a fresh home, a private X display and a D-Bus session bus.
// Every program started here gets its own process group, so that what it starts in turn
// (services, settings daemons) ends with it; all of it ends with the object.
class X11Session {
public:
    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Xvfb of that size and the session bus, named in this process's environment for what
    // starts after. Gives what failed, empty on success.
    QString start(QSize screen);
    // A second bus standing in for the system bus (no login manager on it), for desktops that
    // will not run without one. Gives what failed, empty on success.
    QString startSystemBus();
    // Starts a program of the desktop, its output in the home's <program>.log.
    QProcess& startChild(const QString& program, const QStringList& args);

    const TempHome& home() const { return *m_home; }

private:
    QString startBus(QProcess& bus, const QStringList& args, QByteArray* address);

    std::unique_ptr<TempHome> m_home = std::make_unique<TempHome>();
    QList<QProcess*> m_children; // in the order started; ended in reverse
};
