#include "app/SessionEnd.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace velmora {
namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe calls here: one byte into the pipe, errno kept.
extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

QPointer<SessionEnd> g_instance;
QPointer<QSocketNotifier> g_notifier;

} // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
#if QT_CONFIG(sessionmanager)
    // Direct: the session manager expects the answer before the request returns.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { requestEnd(); }, Qt::DirectConnection);
#endif
}

SessionEnd& SessionEnd::instance() {
    if (!g_instance)
        g_instance = new SessionEnd(QCoreApplication::instance());
    return *g_instance;
}

void SessionEnd::requestEnd() {
    emit endRequested();
}

bool SessionEnd::installTerminationHandler() {
    SessionEnd& self = instance();
    if (g_notifier)
        return true;
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    g_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &self);
    connect(g_notifier.data(), &QSocketNotifier::activated, &self, &SessionEnd::readSignalPipe);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void SessionEnd::readSignalPipe() {
    // Several signals before the loop came round end the program once.
    char buffer[64];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    requestEnd();
}

} // namespace velmora
