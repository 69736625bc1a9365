#include "MottoFile.h"

#include "base/PlatformError.h"
#include "desktop/FileAccess.h"
#include "mottos/FileNameBytes.h"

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

namespace {

[[noreturn]] void cannot(const char* what, const QString& path, const QString& reason) {
    throw PlatformError(QStringLiteral("Cannot %1 file \"%2\". %3")
                            .arg(QLatin1String(what), QDir::toNativeSeparators(path), reason));
}

// The bytes of the file at a native path; nullopt when there is no file or only a folder of
// that name. Anything else that cannot be read throws.
std::optional<QByteArray> readBytes(const QByteArray& native, const QString& shown) {
    const FileKind kind = fileKind(native);
    if (kind == FileKind::Missing || kind == FileKind::Folder)
        return std::nullopt;
    // A pipe or a device would never finish reading; it is named, not waited for.
    if (kind != FileKind::Regular)
        cannot("open", shown, QStringLiteral("It is not a regular file."));
    QFile file;
    const OpenResult opened = openRegularFile(file, native);
    if (!opened.error.isEmpty())
        cannot("open", shown, opened.error);
    if (!opened.opened)
        cannot("open", shown, QStringLiteral("It is not a regular file."));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        cannot("read", shown, file.errorString());
    return bytes;
}

} // namespace

QStringList readMottoFile(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(fileNameBytes(path), path);
    if (!bytes)
        cannot("open", path, QStringLiteral("No such file."));
    return decodeMottoText(*bytes);
}

QString mottoFilePath(const QString& folder, const QString& name) {
    QString relative = name;
    relative.replace(u'\\', u'/');
    return folder + relative;
}

QByteArray mottoFileNativePath(const QString& folder, const QString& name) {
    // A file whose name holds a backslash, as Linux allows, is that file; otherwise the
    // backslash leads into a subfolder as on Windows.
    QByteArray literal = fileNameBytes(folder + name);
    if (name.contains(u'\\') && fileKind(literal, false) != FileKind::Missing)
        return literal;
    return fileNameBytes(mottoFilePath(folder, name));
}

std::optional<QByteArray> readMottoFileBytes(const QString& folder, const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    return readBytes(mottoFileNativePath(folder, name), folder + name);
}

QStringList LoadMottoFile(const QString& folder, const QString& name) {
    const std::optional<QByteArray> bytes = readMottoFileBytes(folder, name);
    return bytes ? decodeMottoText(*bytes) : QStringList();
}

QStringList LoadCurrentMottoFile(const QString& mottoFolder, const QString& currentMottoFile) {
    return LoadMottoFile(mottoFolder, currentMottoFile);
}

QStringList ListMottoFiles(const QString& mottoFolder) {
    QStringList items{QString()};
    if (mottoFolder.isEmpty())
        return items;
    // Names as the system gives them: Qt leaves out names that are not valid UTF-8, and a zip
    // made on another system brings such names.
    for (const QByteArray& name : folderEntries(fileNameBytes(mottoFolder))) {
        if (name.size() >= 4 && name.right(4).toLower() == ".txt")
            items << fileNameFromBytes(name);
    }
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
