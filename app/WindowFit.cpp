#include "app/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace velmora {

QRect fitWindow(QSize wanted, QSize minimum, QMargins frame, QRect available) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // expandedTo comes last so that the minimum wins over the room. In a 1000 x 700 area with the
    // guessed frame the room is 992 x 668, and a wanted 1200 x 600 becomes 992 x 600.
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(available.center());
    // Too big even so: the right and bottom edges go, never the title bar.
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    // Left and top are checked last, so they win when the window is larger than the area.
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

namespace {

// Until the window manager tells, a frame like the common ones.
const QMargins kGuessedFrame(4, 28, 4, 4);

QMargins frameOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return frame.isNull() ? kGuessedFrame : frame;
}

} // namespace

WindowFitter::WindowFitter(QWidget* window, QSize wanted)
    : QObject(window), m_window(window), m_wanted(wanted) {
    window->installEventFilter(this);
}

void WindowFitter::fit() {
    const QScreen* screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || m_window->isMaximized() || m_window->isFullScreen())
        return;
    const QMargins frame = frameOf(m_window);
    const QSize minimum = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
    const QRect client = fitWindow(m_wanted, minimum, frame, screen->availableGeometry());
    m_asked = client.size();
    m_window->resize(m_asked);
    // A window's position is its frame's.
    m_window->move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

bool WindowFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || m_frameSeen)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A window manager that puts no frame around still gets one fit on the screen.
        QTimer::singleShot(1000, this, [this] {
            if (!m_frameSeen) {
                m_frameSeen = true;
                // A size other than the one asked for is the window manager's choice (a
                // tiling one gives the window its tile): refitting would override it.
                if (m_window->size() == m_asked)
                    fit();
            }
        });
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (m_window->isVisible() && m_window->frameGeometry() != m_window->geometry()) {
            m_frameSeen = true;
            QTimer::singleShot(0, this, &WindowFitter::fit);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace velmora
