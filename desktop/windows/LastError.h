#pragma once

#include <QString>

namespace velmora {

// GetLastError() as "error N: the system's text".
QString lastErrorText();

} // namespace velmora
