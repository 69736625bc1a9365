/*
 * Catches mouse clicks on tray icon windows while a modal window is open and reports them through
 * a callback. As an application-wide native event filter it sees X events before Qt handles them,
 * reads both core and XInput 2 button events, and asks the caller whether the window is an icon's.
 * Events it claims go no further.
 */
#include "desktop/TrayClicks.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora {

namespace {

// Qt takes the mouse through XInput 2, whose events come as generic events of that
// extension. The layout of their start is fixed by the protocol.
struct XIDeviceEventStart {
    uint8_t response_type;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t event_type;
    uint16_t deviceid;
    uint32_t time;
    uint32_t detail;
    uint32_t root;
    uint32_t event;
    uint32_t child;
    // Not part of the wire format: xcb inserts this field after the first 32 bytes of a generic
    // event, so the fields below sit 4 bytes later than in the protocol.
    uint32_t full_sequence;
    int32_t root_x, root_y, event_x, event_y;
    uint16_t buttons_len;
    uint16_t valuators_len;
    uint16_t sourceid;
};
constexpr uint16_t kXIButtonPress = 4;
constexpr uint16_t kXIButtonRelease = 5;

// The server assigns the extension's opcode at run time, so it is asked once and kept; -1 can
// equal no event's 8-bit extension field.
int xinputOpcode() {
    static const int opcode = [] {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return -1;
        const char name[] = "XInputExtension";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
        const int found = reply && reply->present ? reply->major_opcode : -1;
        std::free(reply);
        return found;
    }();
    return opcode;
}

} // namespace

TrayClicks::TrayClicks(std::function<bool(quintptr window)> isIconWindow,
                       std::function<void(int button)> released)
    : m_isIconWindow(std::move(isIconWindow)), m_released(std::move(released)) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TrayClicks::~TrayClicks() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayClicks::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !QGuiApplication::modalWindow())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client and would spoil the comparison with the
    // type.
    const uint8_t type = event->response_type & 0x7f;
    bool release = false;
    xcb_window_t window = XCB_NONE;
    uint32_t button = 0;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* core = reinterpret_cast<const xcb_button_press_event_t*>(event);
        release = type == XCB_BUTTON_RELEASE;
        window = core->event;
        button = core->detail;
    } else if (type == XCB_GE_GENERIC) {
        const auto* xi = reinterpret_cast<const XIDeviceEventStart*>(event);
        if (xi->extension != xinputOpcode() ||
            (xi->event_type != kXIButtonPress && xi->event_type != kXIButtonRelease))
            return false;
        // The server reports each click for the master pointer and again for the device
        // behind it; the master's copy names that device as its source.
        if (xi->deviceid == xi->sourceid)
            return m_isIconWindow(xi->event);
        release = xi->event_type == kXIButtonRelease;
        window = xi->event;
        button = xi->detail;
    } else {
        return false;
    }
    if (!m_isIconWindow(window))
        return false;
    // Left and right buttons are reported on release; the press and the other buttons are
    // swallowed silently, so Qt does not see half a click.
    if (release && (button == 1 || button == 3))
        m_released(int(button));
    return true;
}

} // namespace velmora
