#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace velmora {

// Screen metrics in device pixels, read afresh at every call.
class ScreenService {
public:
    virtual ~ScreenService() = default;
    // The whole virtual desktop: its bounding rectangle over every screen.
    virtual QRect virtualDesktop() const = 0;
    // The primary screen's area not covered by panels, in the same coordinates.
    virtual QRect workArea() const = 0;
    // Every monitor's rectangle, in the same coordinates; desktops lay a picture out on each.
    virtual QList<QRect> monitors() const { return {virtualDesktop()}; }
};

// The service in use; the Qt backend unless a test installed another one.
ScreenService& screen();
// nullptr: back to the real one. Returns the override it replaces.
ScreenService* setScreenService(ScreenService* service);

// Every monitor from the virtual desktop's top-left corner: where each lies on the canvas.
QList<QRect> monitorsOnCanvas();

} // namespace velmora
