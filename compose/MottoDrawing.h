#pragma once

#include "compose/Placement.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>

namespace velmora {

struct MottoSettings;

// The outcome of one drawing. When a size test fails its message has been shown through
// messages(), nothing was drawn and placed is false: the view must not scroll. Otherwise
// block is BlockLeft, BlockTop, BlockWidth, BlockHeight and placement carries the scroll
// targets for the canvas view (an empty motto is placed too, and draws nothing).
struct MottoDrawResult {
    bool placed = false;
    QRect block;
    MottoPlacement placement;
};

// The editor's lines as the drawing reads them: the plain text split at each line break,
// so a text that ends with a break has an empty last line.
QStringList editorLines(const QString& plainText);

// The write-motto command after its optional refresh: the vertical columns when
// settings.VerticalText, else the horizontal lines. font and color are the editor's.
MottoDrawResult drawMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                          const QColor& color, const MottoSettings& settings);

// Lines one under the other, up to MaxMottoLines and before the first empty line, aligned by
// the position's column; "&" marks a mnemonic when drawn but is measured as text.
MottoDrawResult DrawHorizontalMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                                    const QColor& color, const MottoSettings& settings);

// Trimmed lines as columns read top to bottom, the first line rightmost, one character per
// cell. Each column is as wide as its widest character, so the drawn block is the measured
// one.
MottoDrawResult DrawVerticalMotto(QImage& canvas, const QStringList& lines, const QFont& font,
                                  const QColor& color, const MottoSettings& settings);

} // namespace velmora
