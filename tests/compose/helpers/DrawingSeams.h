#pragma once

#include "base/Messages.h"
#include "desktop/Screen.h"

#include <QRect>
#include <QSize>

// The fake screen and the message recorder every drawing case starts from afresh.
struct DrawingSeams {
    DrawingSeams(QSize desktop, QRect work)
        : desktop(desktop), work(work), screen(QRect(QPoint(0, 0), desktop), work) {}

    QSize desktop;
    QRect work;
    velmora::FakeScreen screen;
    velmora::RecordingMessages messages;

    void install() {
        screen.set(QRect(QPoint(0, 0), desktop), work);
        velmora::setScreenService(&screen);
        messages = velmora::RecordingMessages();
        velmora::setMessageSink(&messages);
    }

    static void remove() {
        velmora::setScreenService(nullptr);
        velmora::setMessageSink(nullptr);
    }
};
