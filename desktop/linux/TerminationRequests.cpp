/*
 * Turns SIGTERM into an ordinary callback on the Qt event loop. The signal handler writes a byte
 * into a pipe, and a socket notifier on the other end drains the pipe and runs the callback, where
 * any code may run.
 */
#include "desktop/TerminationRequests.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {
namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe calls here: one byte into the pipe, errno kept.
extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // The pipe does not block: if it is full the write is dropped, but bytes already waiting still
    // wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

QPointer<QSocketNotifier> g_notifier;

} // namespace

bool installTerminationRequests(QObject* context, std::function<void()> onRequest) {
    // While the first notifier lives, a second call keeps the first callback and drops its own.
    if (g_notifier)
        return true;
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    g_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(g_notifier.data(), &QSocketNotifier::activated, context,
                     [onRequest = std::move(onRequest)] {
                         // Several signals before the loop came round end the program once.
                         char buffer[64];
                         while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
                         }
                         onRequest();
                     });

    // Installed last, so the handler cannot run before the pipe exists.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace velmora
