#include "MottoFile.h"

#include "desktop/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

namespace velmora {

namespace {

bool startsWithBytes(const QByteArray& bytes, std::initializer_list<unsigned char> mark) {
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

// UTF-16 is copied unit by unit, lone surrogates included; an odd last byte is dropped.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian) {
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    const char* in = bytes.data();
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = bigEndian ? qFromBigEndian<char16_t>(in + 2 * i)
                                        : qFromLittleEndian<char16_t>(in + 2 * i);
        out[i] = QChar(unit);
    }
    return text;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless: an unfinished sequence at the end becomes a substitute character instead of
    // vanishing. ConvertInitialBom: a second mark after the first one is text.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless |
                                         QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeBytes(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    if (startsWithBytes(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, view.sliced(3));
    if (startsWithBytes(bytes, {0xFF, 0xFE}))
        return decodeUtf16(view.sliced(2), false);
    if (startsWithBytes(bytes, {0xFE, 0xFF}))
        return decodeUtf16(view.sliced(2), true);
    return decodeWith(QStringConverter::System, view);
}

// CR LF, CR and LF each end a line; a final line end opens no further line.
QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.sliced(start, i - start).toString();
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.sliced(start).toString();
    return lines;
}

} // namespace

QStringList decodeMottoText(const QByteArray& bytes) {
    QString text = decodeBytes(bytes);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);

    QStringList lines = splitLines(text);
    lines.removeIf([](const QString& line) { return line.startsWith(u'#'); });
    for (QString& line : lines) {
        if (line.size() > MottoLineLimit)
            line.truncate(MottoLineLimit);
    }
    return lines;
}

QStringList readMottoFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PlatformError(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw PlatformError(QStringLiteral("Cannot read file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return decodeMottoText(bytes);
}

QString mottoFilePath(const QString& folder, const QString& name) {
    QString relative = name;
    relative.replace(u'\\', u'/');
    return folder + relative;
}

QStringList LoadMottoFile(const QString& folder, const QString& name) {
    if (name.isEmpty())
        return {};
    const QString path = mottoFilePath(folder, name);
    // Only a regular file counts: a folder of that name is no motto file, and a pipe or
    // device would never finish reading.
    if (!QFileInfo(path).isFile())
        return {};
    return readMottoFile(path);
}

QStringList LoadCurrentMottoFile(const QString& MottoFolder, const QString& CurrentMottoFile) {
    return LoadMottoFile(MottoFolder, CurrentMottoFile);
}

QStringList ListMottoFiles(const QString& MottoFolder) {
    QStringList items{QString()};
    if (MottoFolder.isEmpty())
        return items;
    const QDir dir(MottoFolder);
    items += dir.entryList({QStringLiteral("*.txt")},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Unsorted);
    return items;
}

QString mottoLine(const QStringList& content, qint64 index) {
    if (index < 0 || index >= content.size())
        return QString();
    return content.at(index).left(MottoLineLimit);
}

QString trimMottoLine(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && line[end - 1].unicode() <= 0x20)
        --end;
    return line.sliced(begin, end - begin);
}

bool isBlankMottoLine(const QString& line) {
    for (QChar c : line) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

} // namespace velmora
