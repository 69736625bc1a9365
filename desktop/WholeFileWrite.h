#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace velmora {

// Writes path through a temporary file beside it that replaces the old file only once
// produce has written everything and it is on disk. A failure or a killed process leaves the
// old file whole; the temporary file has no name (Linux, O_TMPFILE) or is deleted by the
// system when its handle closes, also at a kill (Windows): only the finished file gets a
// lasting second name, by hard link, which is renamed over the target. So at most a whole
// file is ever left beside the target. Nothing else beside it is touched.
// Returns the system's reason when the file cannot be created or written, else an empty text;
// an exception from produce passes through with the temporary file dropped.
QString writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& produce);

} // namespace velmora
