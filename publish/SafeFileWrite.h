#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace velmora {

// Writes a file through a temporary file beside it that is renamed over the old one only
// when everything was written: a failure or a killed process leaves the old file whole.
// Nothing else beside the file is touched: a leftover temporary cannot be told from a file of
// the user's by its name, so none is ever removed (where the file system allows, the temporary
// file has no name at all until it replaces the old one).
// produce writes the contents into the device it is given. Throws PlatformError
// "Cannot create file "%s". %s" when the file cannot be created or written.
void writeFileAtomically(const QString& path, const std::function<void(QIODevice&)>& produce);

} // namespace velmora
