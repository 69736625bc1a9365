/*
 * Converts between raw registry bytes and typed values, keeping no state of its own. The readers
 * take a lookup's result, a missing one included, and either decode its little-endian data or
 * throw a PlatformError worded by the message helpers. The writers build bytes that those readers
 * decode back, and a separate rule works out the open key's path.
 */
#include "desktop/RegValues.h"

#include "base/PlatformError.h"

namespace velmora::regvalues {

QString dataTypeError(const QString& name) {
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}
QString getDataError(const QString& name) {
    return QStringLiteral("Failed to get data for '%1'").arg(name);
}
QString setDataError(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

std::int32_t integerOf(const std::optional<RegValue>& value, const QString& name) {
    if (!value || value->data.size() > 4)
        throw PlatformError(getDataError(name));
    if (value->type != RegType::Dword)
        throw PlatformError(dataTypeError(name));
    // Short data is accepted: bytes 2C 01 give 300, and no bytes at all give 0.
    quint32 n = 0;
    for (qsizetype i = 0; i < value->data.size(); ++i)
        n |= quint32(quint8(value->data[i])) << (8 * i);
    return std::int32_t(n);
}

QString stringOf(const std::optional<RegValue>& value, const QString& name) {
    // Emptiness is tested before the type, so an empty value of any type reads as empty text
    // instead of throwing.
    if (!value || value->data.isEmpty())
        return {};
    if (value->type != RegType::Sz && value->type != RegType::ExpandSz)
        throw PlatformError(dataTypeError(name));
    QString text;
    text.reserve(value->data.size() / 2);
    for (qsizetype i = 0; i < value->data.size(); i += 2) {
        const quint8 lo = quint8(value->data[i]);
        // An odd last byte becomes the low half of a unit whose high half is 0.
        const quint8 hi = i + 1 < value->data.size() ? quint8(value->data[i + 1]) : 0;
        const char16_t unit = char16_t(lo | (hi << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

// With "A\B" open, "C\" gives "A\B\C", while "\C" gives "C" and "\" alone gives an empty path.
QString currentPathAfterOpen(const QString& given, const QString& current) {
    const bool relative = !given.startsWith(u'\\');
    QString shown = relative ? given : given.mid(1);
    if (shown.endsWith(u'\\'))
        shown.chop(1);
    if (relative && !current.isEmpty())
        shown = shown.isEmpty() ? current : current + u'\\' + shown;
    return shown;
}

RegValue dwordValue(std::int32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    return RegValue{RegType::Dword, bytes};
}

RegValue stringValue(const QString& value) {
    QByteArray bytes;
    bytes.reserve((value.size() + 1) * 2);
    for (QChar c : value) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return RegValue{RegType::Sz, bytes};
}

} // namespace velmora::regvalues
