#include "desktop/SingleInstance.h"

#include "desktop/ActivationChannel.h"
#include "desktop/linux/PrivateFolder.h"

#include <QLocalServer>
#include <QLockFile>

namespace velmora {

namespace {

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
        // A Wayland launcher hands the token for the window it starts to that process: the
        // window that is to come forward is the first instance's.
        sendActivation(socketName(), qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
        return false;
    }
    QLocalServer::removeServer(socketName());
    listenForActivation(this, socketName(),
                        [this](const QString& token) { emit activationRequested(token); });
    return true;
}

} // namespace velmora
