#include "desktop/ActivationChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>

namespace velmora {

namespace {
const QByteArray kActivate = "activate";
// A token is short printable text; anything longer is not one.
constexpr qint64 kLongestLine = 4096;
} // namespace

void sendActivation(const QString& socketName, const QString& token) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (socket.waitForConnected(500)) {
        QByteArray line = kActivate;
        // A token never holds white space; one that does would break the line apart.
        if (!token.isEmpty() &&
            std::none_of(token.begin(), token.end(), [](QChar c) { return c.isSpace(); }))
            line += ' ' + token.toUtf8();
        socket.write(line + '\n');
        socket.waitForBytesWritten(500);
        socket.disconnectFromServer();
    }
}

void listenForActivation(QObject* owner, const QString& socketName,
                         const std::function<void(const QString& token)>& onActivate) {
    auto* server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server, &QLocalServer::newConnection, owner, [server, onActivate] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            // The line may come in pieces: only a whole one is read.
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, onActivate] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kLongestLine)
                        peer->abort();
                    return;
                }
                const QList<QByteArray> words = peer->readLine(kLongestLine).trimmed().split(' ');
                if (words.value(0) == kActivate)
                    onActivate(QString::fromUtf8(words.value(1)));
            });
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    server->listen(socketName);
}

} // namespace velmora
