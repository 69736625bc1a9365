#include "desktop/SingleInstance.h"

#include "desktop/PrivateFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace velmora {

namespace {
const QByteArray kActivate = "activate\n";

// Another user must not be able to hold the lock or answer on the socket: both live in a
// folder private to this user.
QString inPrivateFolder(const QString& name) {
    const QString folder = privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}
} // namespace

struct SingleInstance::Private {
    QString name;
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr;
};

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->name = name;
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const {
    return inPrivateFolder(d->name + ".lock");
}
QString SingleInstance::socketName() const {
    return inPrivateFolder(d->name + ".socket");
}

bool SingleInstance::acquire() {
    if (lockPath().isEmpty()) {
        // No private folder anywhere: running unguarded beats being shut out by another user.
        qWarning("Velmora: no private folder for the single-instance lock; running without it");
        return true;
    }
    d->lock = std::make_unique<QLockFile>(lockPath());
    // Only a live owner blocks; a lock left by a crashed process is taken over.
    d->lock->setStaleLockTime(0);
    if (!d->lock->tryLock(200)) {
        QLocalSocket socket;
        socket.connectToServer(socketName());
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
        }
        return false;
    }
    QLocalServer::removeServer(socketName());
    d->server = new QLocalServer(this);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = d->server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().startsWith(kActivate.trimmed()))
                    emit activationRequested();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    d->server->listen(socketName());
    return true;
}

} // namespace velmora
