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
void setScreenService(ScreenService* service); // nullptr: back to the real one

// Every monitor from the virtual desktop's top-left corner: where each lies on the canvas.
QList<QRect> monitorsOnCanvas();

// A fixed screen for tests: one monitor over the whole desktop unless monitors are given.
class FakeScreen : public ScreenService {
public:
    FakeScreen(QRect desktop, QRect work) : m_desktop(desktop), m_work(work) {}
    QRect virtualDesktop() const override { return m_desktop; }
    QRect workArea() const override { return m_work; }
    QList<QRect> monitors() const override {
        return m_monitors.isEmpty() ? QList<QRect>{m_desktop} : m_monitors;
    }
    void set(QRect desktop, QRect work, QList<QRect> monitors = {}) {
        m_desktop = desktop;
        m_work = work;
        m_monitors = std::move(monitors);
    }

private:
    QRect m_desktop;
    QRect m_work;
    QList<QRect> m_monitors;
};

} // namespace velmora
