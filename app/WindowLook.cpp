/*
 * Gives widgets a fixed pixel-sized font and centres them by their frame, leaving them in place
 * when there is no primary screen.
 */
#include "app/WindowLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void setDialogFont(QWidget* w) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    w->setFont(f);
}

void centreOnScreen(QWidget* w) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = w->frameGeometry();
        r.moveCenter(s->geometry().center());
        w->move(r.topLeft());
    }
}
