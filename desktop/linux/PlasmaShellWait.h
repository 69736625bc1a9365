#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace velmora {

// Waits, without blocking, for plasmashell to come onto the bus and lay out its desktops, then
// calls then once; gives up after timeoutMs. Lives as a child of context, so it ends with it.
class PlasmaShellWait : public QObject {
public:
    static void start(QDBusConnection bus, QObject* context, std::function<void()> then,
                      int timeoutMs);
    // The script that asks how many desktops the shell has laid out; it changes nothing.
    static QString countScript();

private:
    PlasmaShellWait(QDBusConnection bus, QObject* context, std::function<void()> then);
    // Asks how many desktops the shell has; none yet is asked again shortly.
    void probe();

    QDBusConnection m_bus;
    std::function<void()> m_then;
    bool m_probing = false;
};

} // namespace velmora
