#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own whose socket lies where the caller says, and which
// every user may join: programs sway starts (its bar, as nobody when the test runs as root)
// find the bus at $XDG_RUNTIME_DIR/bus, as they do in a user's session. Ended with the object.
class OpenSessionBus {
public:
    OpenSessionBus() = default;
    OpenSessionBus(const OpenSessionBus&) = delete;
    OpenSessionBus& operator=(const OpenSessionBus&) = delete;
    ~OpenSessionBus();

    // Empty when the bus runs, else what went wrong.
    QString start(const QString& socketPath);
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
