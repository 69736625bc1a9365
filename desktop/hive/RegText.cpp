/*
 * Turns the registry editor's text form into a tree of keys and values and back. parseRegText
 * decodes the bytes, then walks the lines with one current key that takes the value lines, and
 * notes unreadable parts in problems instead of stopping. formatRegText walks the tree depth first
 * and writes text or dword where the bytes allow it, else hex. The escaping in quoted and
 * readQuoted must stay in step, or names and texts no longer survive a round trip. Look-ups return
 * pointers into the tree's containers, valid only until those containers change.
 */
#include "desktop/hive/RegText.h"

#include "base/HexDigit.h"

#include <QStringDecoder>
#include <cctype>
#include <optional>

namespace velmora::hive {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
constexpr int kHexLineWidth = 77;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The text of a REG_SZ that can be written as "Name"="text" and read back to the same bytes:
// UTF-16LE with exactly one NUL at the end, no control characters, no broken surrogates.
std::optional<QString> plainText(const QByteArray& data) {
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    // The final unit is not counted: 41 00 00 00 gives one unit of text, and the unit at index 1
    // must be the NUL. Two zero bytes are an empty text.
    const qsizetype units = data.size() / 2 - 1;
    auto unitAt = [&](qsizetype i) {
        // Without quint8, a byte from 0x80 up could be sign-extended and spoil the other half of
        // the unit.
        return char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8));
    };
    if (unitAt(units) != 0)
        return std::nullopt;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        // This also refuses a NUL inside the text. A line break would cut the value in two, as the
        // reader works line by line.
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
        if (QChar::isHighSurrogate(u)) {
            // A lone surrogate has no UTF-8 form, so it would not come back from the file
            // unchanged; formatValue writes such data as hex.
            if (i + 1 >= units || !QChar::isLowSurrogate(unitAt(i + 1)))
                return std::nullopt;
        } else if (QChar::isLowSurrogate(u)) {
            if (i == 0 || !QChar::isHighSurrogate(unitAt(i - 1)))
                return std::nullopt;
        }
        text[i] = QChar(u);
    }
    return text;
}

// The counterpart of plainText: low byte first, then one NUL unit, so "A" becomes 41 00 00 00 and
// an empty text becomes two zero bytes.
QByteArray utf16WithNul(const QString& text) {
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append('\0');
    out.append('\0');
    return out;
}

// Escapes only the backslash and the quote, the two characters readQuoted unescapes: C:\a is
// written as "C:\\a". An unescaped backslash at the end would hide the closing quote.
QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// Types other than Binary carry their number in hex, so type 7 gives "hex(7):" and a number
// without a name of its own is kept as well.
QString hexPrefix(RegType type) {
    switch (type) {
    case RegType::Binary:
        return QStringLiteral("hex:");
    default:
        return QStringLiteral("hex(%1):").arg(quint32(type), 0, 16);
    }
}

// Hex bytes wrapped the way the registry editor exports them: "xx," runs continued with "\".
void appendHex(QString& line, QString& out, const QByteArray& data) {
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        const quint8 b = quint8(data[i]);
        line += QLatin1Char(digits[b >> 4]);
        line += QLatin1Char(digits[b & 0xF]);
        if (i + 1 < data.size()) {
            line += u',';
            // The caller's name and prefix count towards the width. After "A"=hex: (8 characters)
            // the first line takes 23 bytes, 8 + 23 * 3 = 77; a continued line starts with two
            // blanks and takes 25. The last byte gets no comma and so never leaves a dangling "\".
            if (line.size() >= kHexLineWidth) {
                out += line + QStringLiteral("\\\n");
                line = QStringLiteral("  ");
            }
        }
    }
}

QString formatValue(const QString& name, const RegValue& v) {
    QString line = name.isEmpty() ? QStringLiteral("@") : quoted(name);
    line += u'=';
    if (v.type == RegType::Sz) {
        if (const auto text = plainText(v.data))
            return line + quoted(*text) + u'\n';
    }
    // A Dword of another length falls through to hex, since the dword form holds exactly four
    // bytes. The bytes are little-endian: 02 01 00 00 is written as dword:00000102.
    if (v.type == RegType::Dword && v.data.size() == 4) {
        const quint32 n = quint8(v.data[0]) | (quint8(v.data[1]) << 8) | (quint8(v.data[2]) << 16) |
                          (quint32(quint8(v.data[3])) << 24);
        return line + QStringLiteral("dword:%1\n").arg(n, 8, 16, QLatin1Char('0'));
    }
    line += hexPrefix(v.type);
    QString out;
    appendHex(line, out, v.data);
    return out + line + u'\n';
}

void formatKey(const RegKey& key, const QString& path, bool isRoot, QString& out) {
    // The root gets a section only when it has values. Every other key gets one even when empty,
    // otherwise it would be gone after reading the text back.
    if (!isRoot || !key.values.isEmpty()) {
        out += u'[' + path + QStringLiteral("]\n");
        for (const auto& [name, value] : key.values)
            out += formatValue(name, value);
        out += u'\n';
    }
    for (const RegKey& sub : key.subkeys)
        formatKey(sub, path + u'\\' + sub.name, false, out);
}

// A quoted string starting at s[pos] == '"'. Returns the position after the closing quote,
// or -1 when it is not closed.
qsizetype readQuoted(const QString& s, qsizetype pos, QString& text) {
    text.clear();
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"')
            return i + 1;
        // A backslash before any other character is kept as it stands, so hand-written "C:\dir"
        // reads as C:\dir.
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
            text += s[++i];
            continue;
        }
        text += c;
    }
    return -1;
}

// "xx,xx,…" with optional blanks around each byte and one trailing comma allowed.
std::optional<QByteArray> readHexBytes(QStringView list) {
    QByteArray out;
    out.reserve(list.size() / 3 + 1);
    qsizetype i = 0;
    const qsizetype n = list.size();
    auto skipBlanks = [&] {
        while (i < n && (list[i] == u' ' || list[i] == u'\t'))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        int value = 0, digits = 0;
        // At most three digits are taken: a third already makes the byte malformed.
        for (int d; digits < 3 && i < n && (d = hexDigitValue(list[i].unicode())) >= 0;
             ++i, ++digits)
            value = value * 16 + d;
        // No digits means an empty place between commas, as in "01,,02". An empty list never gets
        // here and gives zero bytes.
        if (digits == 0 || digits > 2)
            return std::nullopt;
        out.append(char(value));
        skipBlanks();
        if (i == n)
            break;
        if (list[i] != u',')
            return std::nullopt;
        // After a trailing comma the loop simply ends, so "0a, 1f," gives two bytes.
        ++i;
        skipBlanks();
    }
    return out;
}

bool isHexDigits(QStringView s, qsizetype maxLen) {
    if (s.isEmpty() || s.size() > maxLen)
        return false;
    for (QChar c : s) {
        // std::isxdigit is defined only for unsigned char values and EOF, so a character beyond
        // ASCII is replaced by 'g', which is no hex digit.
        if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 'g'))
            return false;
    }
    return true;
}

// The data part of a value line ("text", dword:…, hex…:…); nullopt when malformed.
std::optional<RegValue> readData(const QString& data) {
    if (data.startsWith(u'"')) {
        QString text;
        const qsizetype end = readQuoted(data, 0, text);
        // Only blanks may follow the closing quote; other text makes the whole value malformed.
        if (end < 0 || !data.mid(end).trimmed().isEmpty())
            return std::nullopt;
        return RegValue{RegType::Sz, utf16WithNul(text)};
    }
    // Lower case is used only from here on, after quoted text has been dealt with, because that
    // must keep its case.
    const QString lower = data.trimmed().toLower();
    if (lower.startsWith(QStringLiteral("dword:"))) {
        const QStringView digits = QStringView(lower).mid(6);
        // At most eight digits fit into 32 bits, so toUInt cannot overflow. Fewer are accepted:
        // dword:1f gives the bytes 1f 00 00 00.
        if (!isHexDigits(digits, 8))
            return std::nullopt;
        const quint32 n = digits.toUInt(nullptr, 16);
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((n >> (8 * i)) & 0xFF);
        return RegValue{RegType::Dword, bytes};
    }
    if (!lower.startsWith(QStringLiteral("hex")))
        return std::nullopt;
    RegType type = RegType::Binary;
    qsizetype pos = 3;
    // A bare "hex:" stays Binary; "hex(7):" takes 7 as the type, read as a hex number like the one
    // hexPrefix writes.
    if (lower.size() > pos && lower[pos] == u'(') {
        const qsizetype close = lower.indexOf(u')', pos);
        if (close < 0)
            return std::nullopt;
        const QStringView digits = QStringView(lower).mid(pos + 1, close - pos - 1);
        if (!isHexDigits(digits, 8))
            return std::nullopt;
        type = RegType(digits.toUInt(nullptr, 16));
        pos = close + 1;
    }
    if (lower.size() <= pos || lower[pos] != u':')
        return std::nullopt;
    const auto bytes = readHexBytes(QStringView(lower).mid(pos + 1));
    if (!bytes)
        return std::nullopt;
    return RegValue{type, *bytes};
}

QString decode(const QByteArray& bytes, bool& ok) {
    ok = true;
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringConverter::Utf16LE);
        QString s = dec.decode(bytes.mid(2));
        ok = !dec.hasError();
        return s;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = dec.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    ok = !dec.hasError();
    return s;
}

} // namespace

// A linear search. The pointer is into the subkeys vector, so adding or removing a sibling can
// invalidate it.
RegKey* RegKey::subkey(const QString& n) {
    for (RegKey& k : subkeys) {
        if (sameName(k.name, n))
            return &k;
    }
    return nullptr;
}

const RegKey* RegKey::subkey(const QString& n) const {
    // Casting away const is harmless because the other overload changes nothing.
    return const_cast<RegKey*>(this)->subkey(n);
}

qsizetype RegKey::valueIndex(const QString& n) const {
    return valuePositions.value(n.toCaseFolded(), -1);
}

const RegValue* RegKey::value(const QString& n) const {
    const qsizetype i = valueIndex(n);
    return i < 0 ? nullptr : &values[i].second;
}

void RegKey::setValue(const QString& n, const RegValue& v) {
    const qsizetype i = valueIndex(n);
    if (i < 0) {
        // The index is taken before the append, when size() is the place the new value will get.
        // Replacing a value keeps its place and the first spelling of its name.
        valuePositions.insert(n.toCaseFolded(), values.size());
        values.append({n, v});
    } else
        values[i].second = v;
}

bool RegKey::removeValue(const QString& n) {
    const qsizetype i = valueIndex(n);
    if (i < 0)
        return false;
    values.removeAt(i);
    valuePositions.remove(n.toCaseFolded());
    // Values behind the removed one move up by one, and their indexes must follow: with a, b, c at
    // 0, 1, 2, removing b leaves c at 1.
    for (auto it = valuePositions.begin(); it != valuePositions.end(); ++it) {
        if (it.value() > i)
            --it.value();
    }
    return true;
}

bool RegKey::removeSubkey(const QString& n) {
    for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
        if (sameName(it->name, n)) {
            subkeys.erase(it);
            return true;
        }
    }
    return false;
}

RegKey* RegKey::descend(const QStringList& path, bool create) {
    // An empty path returns this key itself. With create, existing levels are reused and only
    // missing ones appended.
    RegKey* key = this;
    for (const QString& level : path) {
        RegKey* next = key->subkey(level);
        if (!next && create) {
            key->subkeys.push_back(RegKey{level, {}, {}});
            next = &key->subkeys.back();
        }
        if (!next)
            return nullptr;
        key = next;
    }
    return key;
}

const RegKey* RegKey::descend(const QStringList& path) const {
    return const_cast<RegKey*>(this)->descend(path, false);
}

bool RegKey::removeKey(QStringList path) {
    // An empty path means this key itself, which only its parent could remove; a
    // "[-HKEY_CURRENT_USER]" section therefore changes nothing.
    if (path.isEmpty())
        return false;
    const QString last = path.takeLast();
    RegKey* parent = descend(path);
    return parent && parent->removeSubkey(last);
}

QStringList keyLevels(const QString& path) {
    QStringList levels = path.split(u'\\');
    // Only one empty level is dropped: "A\B\" gives A and B, while "A\\" keeps an empty level,
    // which parseRegText refuses. An empty path gives no levels.
    if (!levels.isEmpty() && levels.last().isEmpty())
        levels.removeLast();
    return levels;
}

bool isStorableName(const QString& name) {
    for (QChar c : name) {
        if (c == u'\n' || c == u'\r' || c == u'\0')
            return false;
    }
    return true;
}

ParsedStore parseRegText(const QByteArray& bytes) {
    ParsedStore result;
    result.root.name = RootKeyName;
    bool decoded = true;
    const QString text = decode(bytes, decoded);
    // Parsing goes on with whatever text the decoder produced.
    if (!decoded)
        result.problems << QStringLiteral("the text is not valid UTF-8");

    QStringList lines = text.split(u'\n');
    for (QString& l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }

    bool headerSeen = false;
    RegKey* current = nullptr;
    bool skipping = false; // inside a section that could not be read
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before continued lines are joined, so a problem names the line where the value
        // starts.
        const qsizetype lineNo = i + 1;
        QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (!headerSeen) {
            headerSeen = true;
            if (line == kHeader)
                continue;
            // Without the header, this first line is still read below as a key or value line.
            result.problems
                << QStringLiteral("line %1: the header \"%2\" is missing").arg(lineNo).arg(kHeader);
        }
        if (line.startsWith(u'[')) {
            // Later values must not land in the previous key when this section is malformed or a
            // removal. The old pointer could also dangle once the tree changes below.
            current = nullptr;
            skipping = true;
            // The last bracket closes the path, so a key name may itself contain "]".
            const qsizetype close = line.lastIndexOf(u']');
            if (close < 0 || !line.mid(close + 1).trimmed().isEmpty()) {
                result.problems << QStringLiteral("line %1: malformed key line").arg(lineNo);
                continue;
            }
            QString path = line.mid(1, close - 1);
            const bool remove = path.startsWith(u'-');
            if (remove)
                path.remove(0, 1);
            QStringList levels = keyLevels(path);
            if (levels.isEmpty() || !sameName(levels.first(), RootKeyName) ||
                levels.contains(QString())) {
                result.problems << QStringLiteral("line %1: key outside %2 or with an empty name")
                                       .arg(lineNo)
                                       .arg(RootKeyName);
                continue;
            }
            levels.removeFirst();
            if (remove) {
                result.root.removeKey(levels);
                continue;
            }
            // A section that appears twice continues the same key, and a repeated value name takes
            // the later data.
            current = result.root.descend(levels, true);
            skipping = false;
            continue;
        }
        // A value line.
        QString name;
        qsizetype pos = -1;
        // "@" is the key's default value, held under the empty name that formatValue writes as "@"
        // again.
        if (line.startsWith(u'@'))
            pos = 1;
        else if (line.startsWith(u'"'))
            pos = readQuoted(line, 0, name);
        while (pos > 0 && pos < line.size() && line[pos].isSpace())
            ++pos;
        const bool isValue = pos > 0 && pos < line.size() && line[pos] == u'=';
        // Hex data goes on over lines ending in "".
        if (isValue &&
            line.mid(pos + 1).trimmed().startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            // Joining comes before the checks below, so a refused value is reported once and its
            // continued lines are not taken for lines of their own.
            while (line.endsWith(u'\\') && i + 1 < lines.size()) {
                line.chop(1);
                line += lines[++i].trimmed();
            }
        }
        // The section's own problem is already noted, or it was a removal, so its values are
        // passed over silently.
        if (skipping)
            continue;
        if (!isValue) {
            result.problems << QStringLiteral("line %1: not a key or value line").arg(lineNo);
            continue;
        }
        if (!current) {
            result.problems << QStringLiteral("line %1: value before any key").arg(lineNo);
            continue;
        }
        const QString data = line.mid(pos + 1).trimmed();
        // A bare "-" as data deletes the value, if an earlier line set it.
        if (data == u'-') {
            current->removeValue(name);
            continue;
        }
        const auto value = readData(data);
        if (!value) {
            result.problems
                << QStringLiteral("line %1: unreadable data of \"%2\"").arg(lineNo).arg(name);
            continue;
        }
        current->setValue(name, *value);
    }
    return result;
}

QByteArray formatRegText(const RegKey& root) {
    QString out = kHeader + QStringLiteral("\n\n");
    formatKey(root, RootKeyName, true, out);
    return out.toUtf8();
}

} // namespace velmora::hive
