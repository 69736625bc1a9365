#pragma once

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
};

// The service in use; the Qt backend unless a test installed another one.
ScreenService& screen();
void setScreenService(ScreenService* service); // nullptr: back to the real one

// A fixed screen for tests.
class FakeScreen : public ScreenService {
public:
    FakeScreen(QRect desktop, QRect work) : m_desktop(desktop), m_work(work) {}
    QRect virtualDesktop() const override { return m_desktop; }
    QRect workArea() const override { return m_work; }
    void set(QRect desktop, QRect work) {
        m_desktop = desktop;
        m_work = work;
    }

private:
    QRect m_desktop;
    QRect m_work;
};

} // namespace velmora
