#pragma once

#include <QObject>
#include <functional>

namespace velmora {

// Routes the platform's own "end now" requests that Qt's session manager does not deliver into
// onRequest, called on the GUI thread of context: SIGTERM on Linux (through a self-pipe, never
// inside the signal handler), WM_QUERYENDSESSION and WM_ENDSESSION on Windows. Call once, after
// the application object exists. False when it could not be set up.
bool installTerminationRequests(QObject* context, std::function<void()> onRequest);

} // namespace velmora
