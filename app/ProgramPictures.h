#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velmora {

// The program's own pictures by name ("refresh", "about-hover", "velmora"): drawn from their
// SVG where Qt Svg is present (Linux), else taken from PNGs rendered from the same SVG at build
// time (Windows).
QPixmap programPicture(const QString& name, int side, qreal ratio);

// The application icon at every size.
QIcon programIcon();

} // namespace velmora
