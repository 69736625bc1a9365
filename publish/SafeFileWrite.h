#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace velmora {

// Writes a file through a temporary file beside it that is renamed over the old one only
// when everything was written: a failure or a killed process leaves the old file whole, and
// at most a whole file beside it (desktop/WholeFileWrite.h). Nothing else beside the file is
// touched: a user's file cannot be told from a leftover by its name, so none is ever removed.
// produce writes the contents into the device it is given. Throws PlatformError
// "Cannot create file "%s". %s" when the file cannot be created or written.
void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& produce);

} // namespace velmora
