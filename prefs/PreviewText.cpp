#include "prefs/PreviewText.h"

#include <QtEndian>
#include <vector>

namespace velmora {
namespace {

bool startsWith(const QByteArray& bytes, const char* mark) {
    return bytes.startsWith(QByteArray(mark));
}

// Only NUL, CR, LF and "#" matter here, and each is one code unit in every encoding that a
// motto file may use, so the units are compared without decoding the text.
bool endsWithBreak(const std::vector<char16_t>& units) {
    qsizetype end = qsizetype(units.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (units[size_t(i)] == 0) {
            end = i;
            break;
        }
    }
    if (end == 0)
        return false;
    const char16_t last = units[size_t(end - 1)];
    if (last == u'\r' || last == u'\n')
        return true;
    qsizetype start = end - 1;
    while (start > 0 && units[size_t(start - 1)] != u'\r' && units[size_t(start - 1)] != u'\n')
        --start;
    return start > 0 && units[size_t(start)] == u'#';
}

} // namespace

bool previewEndsWithLineBreak(const QByteArray& bytes) {
    std::vector<char16_t> units;
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        const bool big = static_cast<unsigned char>(bytes[0]) == 0xFE;
        const qsizetype n = (bytes.size() - 2) / 2;
        units.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const char* p = bytes.constData() + 2 + 2 * i;
            units.push_back(big ? qFromBigEndian<char16_t>(p) : qFromLittleEndian<char16_t>(p));
        }
    } else {
        const qsizetype from = startsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
        units.reserve(size_t(bytes.size() - from));
        for (qsizetype i = from; i < bytes.size(); ++i)
            units.push_back(char16_t(static_cast<unsigned char>(bytes[i])));
    }
    return endsWithBreak(units);
}

} // namespace velmora
