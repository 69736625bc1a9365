/*
 * Speaks just enough of the Wayland wire protocol over a Unix socket to make a virtual pointer and
 * keep it. Requests are built as byte strings and written in one go, and each of the two phases,
 * finding the manager and making the pointer, ends with a round trip that proves the compositor
 * has handled what went before. The socket stays open after success, since closing it ends the
 * client and the device with it.
 */
#include "VirtualPointer.h"

#include <QByteArray>
#include <QHash>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {
// Object ids, given out in order as the protocol asks.
constexpr quint32 kDisplay = 1, kRegistry = 2, kSync = 3, kManager = 4, kPointer = 5, kMade = 6;
const QByteArray kManagerInterface = "zwlr_virtual_pointer_manager_v1";

void putUint(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The length counts the closing NUL but not the padding: "sway" goes out as length 5, then 8
// bytes. Padding is measured on the whole buffer, so out must already be a multiple of 4 long.
void putString(QByteArray& out, const QByteArray& text) {
    putUint(out, quint32(text.size() + 1));
    out.append(text).append('\0');
    while (out.size() % 4 != 0)
        out.append('\0');
}

// One request: the object, the opcode and the arguments after the header.
QByteArray request(quint32 object, quint32 opcode, const QByteArray& args) {
    QByteArray out;
    putUint(out, object);
    // Size, header included, in the upper 16 bits and opcode in the lower: get_registry with its
    // 4-byte id gives 12 << 16 | 1.
    putUint(out, quint32((8 + args.size()) << 16) | opcode);
    return out + args;
}

// Checks no bounds: the caller makes sure that four bytes follow offset.
quint32 uintAt(const QByteArray& data, qsizetype offset) {
    return qFromLittleEndian<quint32>(data.constData() + offset);
}
} // namespace

VirtualPointer::~VirtualPointer() {
    if (m_socket >= 0)
        ::close(m_socket);
}

QString VirtualPointer::create(const QString& display) {
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = display.toLocal8Bit();
    if (m_socket < 0 || size_t(path.size()) >= sizeof(address.sun_path))
        return QStringLiteral("no socket for %1").arg(display);
    // The zeroed address supplies the closing NUL, which the strict length check above leaves room
    // for.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return QStringLiteral("cannot connect to %1").arg(display);

    QByteArray id;
    putUint(id, kRegistry);
    // wl_display.get_registry; the first round trip ends the list of globals.
    QHash<QByteArray, quint32> globals; // interface -> name
    QString error = send(request(kDisplay, 1, id));
    if (error.isEmpty())
        error = roundTrip(kSync, &globals);
    if (!error.isEmpty())
        return error;
    if (!globals.contains(kManagerInterface))
        return QStringLiteral("the compositor offers no virtual pointers");

    // wl_registry.bind(name, interface, version 1, id), then
    // create_virtual_pointer(no seat: the default one, id).
    QByteArray bind;
    putUint(bind, globals.value(kManagerInterface));
    putString(bind, kManagerInterface);
    putUint(bind, 1);
    putUint(bind, kManager);
    QByteArray make;
    putUint(make, 0);
    putUint(make, kPointer);
    // Both requests can go in one write because the client picks the new ids itself and the
    // compositor handles requests in order. A refusal of either shows up as an error event in the
    // round trip that follows.
    error = send(request(kRegistry, 0, bind) + request(kManager, 0, make));
    // The second round trip: the seat has the pointer once the compositor answers.
    return error.isEmpty() ? roundTrip(kMade, nullptr) : error;
}

QString VirtualPointer::send(const QByteArray& requests) {
    if (::write(m_socket, requests.constData(), size_t(requests.size())) != requests.size())
        return QStringLiteral("cannot write to the compositor");
    return {};
}

QString VirtualPointer::roundTrip(quint32 callback, QHash<QByteArray, quint32>* globals) {
    QByteArray id;
    putUint(id, callback);
    if (QString error = send(request(kDisplay, 0, id)); !error.isEmpty()) // wl_display.sync
        return error;
    // A read may end in the middle of an event, so the rest waits here for the next one.
    QByteArray pending;
    for (;;) {
        char chunk[4096];
        const ssize_t got = ::read(m_socket, chunk, sizeof(chunk));
        if (got <= 0)
            return QStringLiteral("the compositor closed the connection");
        pending.append(chunk, got);
        while (pending.size() >= 8) {
            const quint32 object = uintAt(pending, 0), sizeAndOpcode = uintAt(pending, 4);
            const qsizetype size = qsizetype(sizeAndOpcode >> 16);
            if (size < 8 || pending.size() < size)
                break;
            const QByteArray body = pending.mid(8, size - 8);
            pending.remove(0, size);
            const quint32 opcode = sizeAndOpcode & 0xffff;
            // The callback's only event is done, and it comes after the events of all earlier
            // requests.
            if (object == callback)
                return {};
            if (object == kDisplay && opcode == 0)
                return QStringLiteral("the compositor reported a protocol error");
            if (globals && object == kRegistry && opcode == 0 && body.size() >= 8) {
                const quint32 length = uintAt(body, 4); // wl_registry.global: name, interface
                // The length includes the NUL, which is dropped so that the key matches
                // kManagerInterface.
                globals->insert(body.mid(8, qsizetype(length) - 1), uintAt(body, 0));
            }
        }
    }
}
