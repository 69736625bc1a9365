/*
 * Asks the compositor for activation tokens and spends them, over a wl_display the caller owns,
 * blocking on roundtrips of a private event queue. Both entry points build a short-lived
 * Connection, and bound() must succeed before tokenOn or an activate request may use its
 * activation object. tokenOn commits a request and waits for the listener to fill a local string.
 * activateSurface returning true means only that the request was made, not that the window got the
 * focus.
 */
#include "desktop/linux/XdgActivation.h"

#include "xdg-activation-v1-client-protocol.h"

#include <cstring>

namespace velmora {

namespace {

// Every object lives on a queue of its own, so that Qt's dispatching of the connection never
// sees its events and waiting for them here never dispatches Qt's.
struct Connection {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;
    wl_registry* registry = nullptr;
    xdg_activation_v1* activation = nullptr;

    explicit Connection(wl_display* d) : display(d) {
        queue = wl_display_create_queue(display);
        // A new proxy inherits the queue of the object that creates it, so the registry is on this
        // queue from birth; moved there afterwards, its first events could already sit on the
        // default queue.
        wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        registry = wl_display_get_registry(wrapper);
    }
    ~Connection() {
        if (activation)
            xdg_activation_v1_destroy(activation);
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapper);
        // Sends what is still buffered, including the activate request, which no roundtrip
        // follows.
        wl_display_flush(display);
        wl_event_queue_destroy(queue);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool roundtrip() { return wl_display_roundtrip_queue(display, queue) >= 0; }
    // True once the compositor's xdg_activation_v1 is bound.
    bool bound();
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* connection = static_cast<Connection*>(data);
    if (!connection->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        connection->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

bool Connection::bound() {
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The compositor announces its existing globals before it answers the sync, so one roundtrip
    // is enough.
    return roundtrip() && activation;
}

void onTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<QString*>(data) = QString::fromUtf8(token);
}
const xdg_activation_token_v1_listener kTokenListener{onTokenDone};

QString tokenOn(Connection& connection, wl_surface* surface, const QString& appId) {
    QString token;
    xdg_activation_token_v1* request =
        xdg_activation_v1_get_activation_token(connection.activation);
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
    if (surface)
        xdg_activation_token_v1_set_surface(request, surface);
    if (!appId.isEmpty())
        xdg_activation_token_v1_set_app_id(request, appId.toUtf8().constData());
    xdg_activation_token_v1_commit(request);
    // The token may arrive after the sync reply, so up to three roundtrips are tried; a token or a
    // connection error ends the wait sooner.
    for (int i = 0; i < 3 && token.isEmpty() && connection.roundtrip(); ++i) {
    }
    xdg_activation_token_v1_destroy(request);
    return token;
}

} // namespace

bool activateSurface(wl_display* display, wl_surface* surface, const QString& token,
                     const QString& appId) {
    Connection connection(display);
    if (!connection.bound())
        return false;
    const QString use = token.isEmpty() ? tokenOn(connection, surface, appId) : token;
    if (use.isEmpty())
        return false;
    xdg_activation_v1_activate(connection.activation, use.toUtf8().constData(), surface);
    return true;
}

QString activationToken(wl_display* display, wl_surface* surface, const QString& appId) {
    Connection connection(display);
    return connection.bound() ? tokenOn(connection, surface, appId) : QString();
}

} // namespace velmora
