#include "LauncherToken.h"

#include "desktop/linux/XdgActivation.h"

#include <wayland-client.h>

QString launcherToken(const QString& appId) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {};
    const QString token = velmora::activationToken(display, nullptr, appId);
    wl_display_disconnect(display);
    return token;
}
