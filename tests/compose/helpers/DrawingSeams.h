/*
 * Swaps the screen service and message sink for test doubles between install() and remove(). The
 * overrides receive pointers to this object's own members, so it must stay in place while
 * installed.
 */
#pragma once

#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"

#include <QRect>
#include <QSize>
#include <optional>

// The fake screen and the message recorder every drawing case starts from afresh.
struct DrawingSeams {
    DrawingSeams(QSize desktopSize, QRect workArea)
        : desktop(desktopSize), work(workArea), screen(QRect(QPoint(0, 0), desktopSize), workArea) {
    }

    QSize desktop;
    QRect work;
    velmora::FakeScreen screen;
    velmora::RecordingMessages messages;

    void install() {
        screen.set(QRect(QPoint(0, 0), desktop), work);
        messages = velmora::RecordingMessages();
        m_screen.emplace(velmora::setScreenService, &screen);
        m_messages.emplace(velmora::setMessageSink, &messages);
    }

    void remove() {
        m_messages.reset();
        m_screen.reset();
    }

private:
    // Declared after the doubles, so destruction ends the overrides before the objects they point
    // to.
    std::optional<ScopedOverride<velmora::ScreenService*>> m_screen;
    std::optional<ScopedOverride<velmora::MessageSink*>> m_messages;
};
