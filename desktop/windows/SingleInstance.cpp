#include "desktop/SingleInstance.h"

#include "desktop/ActivationChannel.h"

#include <windows.h>

#include <sddl.h>
#include <vector>

namespace velmora {

namespace {

// The session's own namespace: another user's session never sees these names.
QString sessionName(const QString& name) {
    return QStringLiteral("Local\\") + name;
}

// Pipe names are machine-wide: the user's SID and the session keep a second start from waking
// an instance of another user, or of the same user in another session.
QString userAndSession() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    QString sid = QStringLiteral("nosid");
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<char> buffer(size);
        LPWSTR text = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
        CloseHandle(token);
    }
    return QStringLiteral("%1-%2").arg(sid).arg(session);
}
} // namespace

struct SingleInstance::Private {
    QString name;
    HANDLE mutex = nullptr;
};

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->name = name;
}

SingleInstance::~SingleInstance() {
    if (d->mutex)
        CloseHandle(d->mutex);
}

// The named mutex plays the lock; Windows drops it with its last handle, so a crashed
// instance never blocks the next.
QString SingleInstance::lockPath() const {
    return sessionName(d->name + QStringLiteral(".lock"));
}
QString SingleInstance::socketName() const {
    return d->name + u'-' + userAndSession() + QStringLiteral(".socket");
}

bool SingleInstance::acquire() {
    const std::wstring mutexName = lockPath().toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex) {
        // Running unguarded beats being shut out.
        qWarning("Velmora: no single-instance mutex (error %lu); running without it",
                 GetLastError());
        return true;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        // Windows lets only the foreground process hand the foreground on.
        AllowSetForegroundWindow(ASFW_ANY);
        sendActivation(socketName());
        return false;
    }
    d->mutex = mutex;
    listenForActivation(this, socketName(),
                        [this](const QString& token) { emit activationRequested(token); });
    return true;
}

} // namespace velmora
