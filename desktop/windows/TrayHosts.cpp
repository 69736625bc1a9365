/*
 * Reports a tray host as present at all times, so the other methods have nothing to do.
 */
#include "desktop/TrayHosts.h"

namespace velmora {

struct TrayHosts::Private {};

TrayHosts::TrayHosts(QObject* parent) : QObject(parent) {}

TrayHosts::~TrayHosts() = default;

bool TrayHosts::present() const {
    return true;
}

void TrayHosts::iconMade() {}

void TrayHosts::poll() {}

void TrayHosts::checkStatusNotifier() {}

} // namespace velmora
