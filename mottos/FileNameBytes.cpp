/*
 * Turns file name bytes into a QString and back, so that names in any byte encoding survive the
 * round trip. fileNameFromBytes asks validSequence at each position how many bytes to decode and
 * escapes a single byte when the answer is 0. fileNameBytes undoes this, turning the escapes back
 * into bytes and encoding the rest as UTF-8.
 */
#include "mottos/FileNameBytes.h"

namespace velmora {

namespace {

// Bytes below 0x80 count as valid, so escapes run from U+DC80 to U+DCFF: byte 0xC4 becomes U+DCC4.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
int validSequence(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return quint8(bytes[k]); };
    const quint8 b = at(i);
    if (b < 0x80)
        return 1;
    int length = 0;
    quint32 min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    quint32 code = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // Refuses overlong forms and surrogates. ED B2 80 would decode to U+DC80 and come back as the
    // single byte 0x80; refused, it is escaped as three bytes.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString fileNameFromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = validSequence(bytes, i);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + quint8(bytes[i])));
            ++i;
        } else {
            name += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return name;
}

QByteArray fileNameBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < name.size() &&
                          QChar::isLowSurrogate(name[i + 1].unicode());
        // Pairs go first: U+1F480 is D83D DC80, and its second half would otherwise pass for an
        // escaped byte.
        if (pair) {
            bytes += QStringView(name).sliced(i, 2).toUtf8();
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            bytes += char(u - kEscapeBase);
        } else {
            bytes += QStringView(name).sliced(i, 1).toUtf8();
        }
    }
    return bytes;
}

} // namespace velmora
