#pragma once

#include <QStringList>
#include <cstdint>

namespace velmora {

// What ReadMottoText asks of its caller.
struct MottoReading {
    bool editorChanged = false; // false: leave memMotto as it is
    QStringList editorLines;    // the new lines of memMotto (may be empty)
    std::int32_t CurrentFileLineNumber = 0;
    bool storeLineNumber = false; // write CurrentFileLineNumber to the settings key
};

// Picks the motto at the remembered line (direction 0), the next one (1) or the previous one (-1)
// out of the content list; any other direction acts as 0. Blank lines are walked over at most
// ten at a time, only the walk forward wraps (through the position one past the last line),
// and at most MaxMottoLines trimmed lines of one block are shown. A line number below 1 makes
// the walk start above the list, where every line reads as blank.
MottoReading ReadMottoText(const QStringList& mottoFileContent, std::int32_t currentFileLineNumber,
                           std::int32_t maxMottoLines, int direction);

} // namespace velmora
