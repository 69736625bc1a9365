#pragma once

#include "settings/MottoLook.h"

#include <QFont>
#include <QString>

namespace velmora {

// Maps the Windows face names the program stores ("楷体_GB2312", "宋体", their English names)
// onto the installed Kai and Song faces, so stored looks render as intended here.
void registerFontSubstitutions();

// A font of the given face at a Windows height (negative: character height in pixels).
QFont windowsFont(const QString& family, int height);

// The font of a motto look: face, size (points at 96 pixels per inch) and style.
QFont lookFont(const MottoLook& look);

} // namespace velmora
