#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// File names as bytes and back without loss. Valid UTF-8 is decoded as usual; a byte that is
// not part of valid UTF-8 (a GBK or Latin-1 name from another system) becomes the lone
// surrogate U+DC80 + byte, and turns back into that byte, so every listed name opens.
QString fileNameFromBytes(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& name);

} // namespace velmora
