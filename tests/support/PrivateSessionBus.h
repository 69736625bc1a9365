#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A dbus-daemon of the test's own, made this process's session bus (and that of the programs
// it starts) until the object ends, when the address before it comes back.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus();

    // Empty when the bus runs, else what went wrong.
    QString start();
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    QByteArray m_saved;
    bool m_replaced = false;
};
