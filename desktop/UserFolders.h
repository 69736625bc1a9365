#pragma once

#include <QString>

namespace velmora {

// The user's documents and desktop folders without a trailing separator
// (xdg-user-dirs on Linux). Empty when it cannot be determined.
QString documentsFolder();
QString desktopFolder();
QString picturesFolder();

} // namespace velmora
