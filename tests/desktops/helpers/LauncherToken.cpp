/*
 * Opens a Wayland connection of its own, asks for an activation token on it and closes it again.
 * As the shell, it first binds the window management global, which onGlobal() stores through the
 * listener's data pointer.
 */
#include "LauncherToken.h"

#include "desktop/linux/XdgActivation.h"
#include "plasma-window-management-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {

// Called once per global the compositor announces; the first match is bound, at version 1, and
// later ones are passed over.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto** management = static_cast<org_kde_plasma_window_management**>(data);
    if (!*management &&
        std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0)
        *management = static_cast<org_kde_plasma_window_management*>(
            wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

} // namespace

QString launcherToken(const QString& appId, bool asShell) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {};
    wl_registry* registry = wl_display_get_registry(display);
    org_kde_plasma_window_management* management = nullptr;
    if (asShell) {
        wl_registry_add_listener(registry, &kRegistryListener, &management);
        // Once the roundtrip returns, the existing globals have been announced, so a null
        // management means the compositor did not offer it, and the token stays empty.
        wl_display_roundtrip(display);
    }
    QString token =
        !asShell || management ? velmora::activationToken(display, nullptr, appId) : QString();
    if (management)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(management));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return token;
}
