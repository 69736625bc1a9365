#pragma once

#include <QByteArray>

namespace velmora {

// Whether the preview of a motto file's bytes ends in a line break: the text (up to its first
// NUL) ends with CR or LF, or its last line is a comment, whose removal leaves the line break
// before it. The preview then counts one more, empty line after its last; line numbers up to
// that one are accepted when the preview goes to a line.
bool previewEndsWithLineBreak(const QByteArray& bytes);

} // namespace velmora
