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

// The font of a motto look: face, size (points at pixelsPerInch, the editor's 96 by default)
// and style.
QFont lookFont(const MottoLook& look, int pixelsPerInch = DefaultPixelsPerInch);
// The look's font for the canvas, which is in device pixels: its height at the primary
// screen's real dots per inch, so the motto on the wallpaper is as large as the editor shows it.
QFont canvasFont(const MottoLook& look);

} // namespace velmora
