#include "desktop/TerminationRequests.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace velmora {

namespace {

// Windows asks every top-level window before log-off or shut-down; the answer is "yes" and
// the program ends by itself, so the session never waits on it.
class EndSessionFilter : public QAbstractNativeEventFilter {
public:
    EndSessionFilter(QObject* context, std::function<void()> onRequest)
        : m_context(context), m_onRequest(std::move(onRequest)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        const bool ending = msg->message == WM_QUERYENDSESSION ||
                            (msg->message == WM_ENDSESSION && msg->wParam == TRUE);
        if (!ending || !m_context || m_asked)
            return false;
        // Once: every window hears it, and ending is a single request.
        m_asked = true;
        QMetaObject::invokeMethod(m_context, m_onRequest, Qt::QueuedConnection);
        if (msg->message == WM_QUERYENDSESSION && result)
            *result = TRUE;
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_onRequest;
    bool m_asked = false;
};

} // namespace

bool installTerminationRequests(QObject* context, std::function<void()> onRequest) {
    static EndSessionFilter* filter = nullptr;
    if (filter)
        return true;
    if (!QCoreApplication::instance())
        return false;
    filter = new EndSessionFilter(context, std::move(onRequest));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    return true;
}

} // namespace velmora
