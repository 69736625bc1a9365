#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

namespace velmora {

// Clicks on the tray icon while a modal window is open. On X11 Qt drops mouse input to every
// window a modal one blocks, the icon's embedded window included, so these releases are
// taken from the X event stream before Qt sees them and handed on. Without a modal window
// Qt's own handling runs. Windows sends the icon's clicks to a window no modal one blocks,
// so there Qt's handling always runs and this filter passes everything on.
class TrayClicks : public QAbstractNativeEventFilter {
public:
    // isIconWindow tells the icon's own native window (the caller owns the widgets);
    // released gets the button, 1 left, 3 right.
    TrayClicks(std::function<bool(quintptr window)> isIconWindow,
               std::function<void(int button)> released);
    ~TrayClicks() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<bool(quintptr window)> m_isIconWindow;
    std::function<void(int button)> m_released;
};

} // namespace velmora
