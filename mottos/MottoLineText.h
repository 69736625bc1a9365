#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// A motto line as a text box or the drawing shows it, still one line: Qt's text layout breaks
// lines at U+2028 and U+2029 and takes U+FDD0/U+FDD1 for frame marks, so these become a space
// (the separators) or the replacement character (the marks). Everything else stays.
QString oneLineText(const QString& line);

// The text of a text box holding the lines, one line each.
QString oneLineText(const QStringList& lines);

// The plain text of a text box from its raw document text (QTextDocument::toRawText): block
// and line separators become line breaks, and, unlike toPlainText, no-break spaces stay.
QString plainTextFromRaw(QString raw);

} // namespace velmora
