#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace velmora {

// The part of one output that windows may use, as the compositor tells it where Qt cannot
// (on Wayland Qt reports the whole output): output is the screen's name, and the rectangle is
// in the compositor's coordinates, with the output's own rectangle beside it. nullopt where no
// compositor tells (X11, Windows, any Wayland compositor but sway).
struct CompositorArea {
    QRect output;
    QRect usable;
};
std::optional<CompositorArea> compositorWorkArea(const QString& output);

} // namespace velmora
