#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace velmora {

// Where a window of the wanted client size goes in a work area: shrunk to fit with its frame
// (never below minimum), centred, and moved so that the frame's top-left corner, and with it
// the title bar, is inside the area.
QRect fitWindow(QSize wanted, QSize minimum, QMargins frame, QRect available);

// Keeps a top-level window inside the work area of its screen: once before it is first shown
// (with the frame guessed) and again when the window manager has put its frame around it, or,
// with no frame seen, a second after it shows unless the window manager has sized it.
class WindowFitter : public QObject {
    Q_OBJECT
public:
    WindowFitter(QWidget* window, QSize wanted);
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QSize m_wanted;
    QSize m_asked;
    bool m_frameSeen = false;
};

} // namespace velmora
