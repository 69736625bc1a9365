/*
 * Finds the first line of the motto to show and collects its lines. The walk moves a zero-based
 * index by direction, then skips blank lines forward, then copies lines up to a blank one or the
 * maximum. The result carries the new one-based line number for the next call.
 */
#include "MottoNavigation.h"

#include "MottoFile.h"
#include "MottoLineText.h"

namespace velmora {

namespace {

constexpr int BlankWalkLimit = 10;

} // namespace

MottoReading ReadMottoText(const QStringList& mottoFileContent, std::int32_t currentFileLineNumber,
                           std::int32_t maxMottoLines, int direction) {
    MottoReading result;
    result.CurrentFileLineNumber = currentFileLineNumber;
    const qint64 count = mottoFileContent.size();
    if (count == 0)
        return result;
    result.editorChanged = true;
    result.storeLineNumber = true;

    const auto blank = [&](qint64 n) { return isBlankMottoLine(mottoLine(mottoFileContent, n)); };
    // 64 bits, so that extreme stored numbers cannot overflow while walking.
    qint64 n = qint64(currentFileLineNumber) - 1;

    if (direction == -1) {
        if (n < maxMottoLines) {
            n = 0;
        } else {
            for (int step = 0; step < BlankWalkLimit; ++step) {
                --n;
                if (n < 0) {
                    n = 0;
                    break;
                }
                if (!blank(n))
                    break;
            }
            for (qint64 step = 0; step < qint64(maxMottoLines) - 1; ++step) {
                if (blank(n))
                    break;
                --n;
                if (n < 0) {
                    n = 0;
                    break;
                }
            }
        }
    } else if (direction == 1) {
        // Passes the rest of the block; one longer than the maximum continues with its next part.
        for (qint64 step = 0; step < maxMottoLines; ++step) {
            if (blank(n))
                break;
            ++n;
        }
    }

    // The only wrap: forward from one past the last line to the top.
    for (int step = 0; step < BlankWalkLimit; ++step) {
        if (!blank(n))
            break;
        ++n;
        if (n > count)
            n = 0;
    }

    // The first line is always tried, whatever MaxMottoLines says.
    qint64 appended = 0;
    do {
        const QString s = trimMottoLine(mottoLine(mottoFileContent, n));
        if (s.isEmpty())
            break;
        result.editorLines << oneLineText(s);
        ++appended;
        // Stays at the incoming number when no line is appended.
        if (appended == 1)
            result.CurrentFileLineNumber = std::int32_t(n + 1);
        ++n;
        if (n > count)
            break;
    } while (appended < maxMottoLines);

    return result;
}

} // namespace velmora
