/*
 * Stores the two callbacks but never calls them: the event filter lets every native event pass on
 * unhandled.
 */
#include "desktop/TrayClicks.h"

namespace velmora {

TrayClicks::TrayClicks(std::function<bool(quintptr window)> isIconWindow,
                       std::function<void(int button)> released)
    : m_isIconWindow(std::move(isIconWindow)), m_released(std::move(released)) {}

TrayClicks::~TrayClicks() = default;

bool TrayClicks::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}

} // namespace velmora
