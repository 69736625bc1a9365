/*
 * Brings the session manager's request and the platform's own together in requestEnd(), so
 * listeners need only one signal. The single object is made on first use as a child of the
 * application object, which also deletes it.
 */
#include "app/SessionEnd.h"

#include "desktop/TerminationRequests.h"

#include <QGuiApplication>
#include <QPointer>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace velmora {
namespace {

// Turns null when the application object deletes the instance, so instance() never returns a
// dangling object.
QPointer<SessionEnd> g_instance;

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
    // The lambda refers to the instance itself, not to the local name, and so outlives this
    // function.
    return installTerminationRequests(&self, [&self] { self.requestEnd(); });
}

} // namespace velmora
