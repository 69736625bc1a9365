/*
 * Carries a request over a short-lived connection: the sender connects, writes one line and
 * leaves, while the listener's server runs the callback when a peer's data starts with that word.
 */
#include "desktop/ActivationChannel.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace velmora {

namespace {
const QByteArray kActivate = "activate\n";
}

void sendActivation(const QString& socketName) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    // Blocks for up to half a second, then gives up silently if nobody answers.
    if (socket.waitForConnected(500)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(500);
        socket.disconnectFromServer();
    }
}

void listenForActivation(QObject* owner, const QString& socketName,
                         const std::function<void()>& onActivate) {
    auto* server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server, &QLocalServer::newConnection, owner, [server, onActivate] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, onActivate] {
                // Trimmed, so the line ending is not needed for a match.
                if (peer->readAll().startsWith(kActivate.trimmed()))
                    onActivate();
            });
            // Otherwise each finished peer would stay until the server, its parent, is destroyed.
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    server->listen(socketName);
}

} // namespace velmora
