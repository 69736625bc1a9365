/*
 * Replaces the characters that Qt's text layout treats as breaks or frame marks, one for one, so
 * text keeps its length and positions. oneLineText prepares lines for display, while
 * plainTextFromRaw goes the other way and makes real line breaks.
 */
#include "mottos/MottoLineText.h"

namespace velmora {

namespace {
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;
} // namespace

QString oneLineText(const QString& line) {
    QString out = line;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            c = u' ';
            break;
        case kFrameStart:
        case kFrameEnd:
            c = QChar::ReplacementCharacter;
            break;
        default:
            break;
        }
    }
    return out;
}

// The break goes between lines, so an empty list and a list of one empty line both give empty
// text.
QString oneLineText(const QStringList& lines) {
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += oneLineText(lines[i]);
    }
    return text;
}

QString plainTextFromRaw(QString raw) {
    for (QChar& c : raw) {
        switch (c.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
        case kFrameStart:
        case kFrameEnd:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return raw;
}

} // namespace velmora
