#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// A pointer device for a compositor that has none (sway's headless backend): a Wayland client
// that asks for a virtual pointer (wlr-virtual-pointer-unstable-v1), so the seat offers a pointer
// to its clients and `swaymsg seat - cursor ...` reaches them as a mouse would. The device lives
// as long as the object. Spoken on the wire itself: Debian ships neither the protocol's
// description nor a client for it.
class VirtualPointer {
public:
    VirtualPointer() = default;
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;
    ~VirtualPointer();

    // Connects to display (a socket path) and makes the device; empty when done, else why not.
    QString create(const QString& display);

private:
    QString send(const QByteArray& requests);
    // Sends wl_display.sync with the given callback id and reads until it is done; fills
    // globals (interface -> name) from the registry's events on the way.
    QString roundTrip(quint32 callback, QHash<QByteArray, quint32>* globals);

    int m_socket = -1;
};
