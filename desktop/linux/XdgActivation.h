#pragma once

#include <QString>

struct wl_display;
struct wl_surface;

namespace velmora {

// The xdg-activation-v1 protocol on a Wayland connection another part of the program owns
// (Qt's). Returns false when the compositor does not offer it.
// With a token, asks the compositor to activate surface with it. Without one, asks for a
// token of our own for surface first: a compositor that will not focus a window on that token
// marks it as wanting attention instead.
bool activateSurface(wl_display* display, wl_surface* surface, const QString& token,
                     const QString& appId);
// A token for the program appId, as a launcher asks for one before it starts it (surface:
// the launcher's own, if any). Empty when the compositor gives none.
QString activationToken(wl_display* display, wl_surface* surface, const QString& appId);

} // namespace velmora
