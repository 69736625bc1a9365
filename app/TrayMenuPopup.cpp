#include "app/TrayMenuPopup.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

namespace velmora {

namespace {

bool shown(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized() && w->windowHandle();
}

QWindow* shownParent(QWidget* mainWindow) {
    if (QWindow* focus = QGuiApplication::focusWindow();
        focus && focus->isVisible() && focus->type() != Qt::Popup)
        return focus;
    if (QWidget* modal = QApplication::activeModalWidget(); shown(modal))
        return modal->windowHandle();
    return shown(mainWindow) ? mainWindow->windowHandle() : nullptr;
}

} // namespace

void popUpTrayMenu(QMenu* menu, QWidget* mainWindow, const QPoint& at) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        menu->popup(at);
        return;
    }
    if (menu->isVisible())
        menu->hide(); // the surface is made again, under the parent of now
    // No title bar where it is a window of its own: a frameless one asks for no decorations.
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->winId();
    QWindow* window = menu->windowHandle();
    window->setTransientParent(shownParent(mainWindow));
    // Read by the compositor only where the menu is a window of its own.
    const QSize size = menu->sizeHint();
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    menu->popup(at);
}

} // namespace velmora
