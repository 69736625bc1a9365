#pragma once

#include <QObject>

namespace velmora {

// Requests from outside to end the program at once: the session manager's commit-data
// request at log-off or shut-down, and the platform's own (SIGTERM). Both arrive as endRequested()
// on the GUI thread, never inside the signal handler.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    // The one instance, owned by the application object; make it after that object exists.
    static SessionEnd& instance();

    // Routes the platform's own end requests (SIGTERM; WM_QUERYENDSESSION on Windows) into
    // endRequested(). Call once at start-up, after the application object exists. False when
    // they could not be set up.
    static bool installTerminationHandler();

    // What the session manager's request runs; tests call it in its place.
    void requestEnd();

signals:
    void endRequested();

private:
    explicit SessionEnd(QObject* parent);
};

} // namespace velmora
