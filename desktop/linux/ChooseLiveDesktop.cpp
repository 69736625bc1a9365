#include "desktop/LiveDesktop.h"

#include "desktop/linux/DesktopChooser.h"
#include "desktop/linux/X11RootDesktop.h"

#include <QProcessEnvironment>

namespace velmora {

namespace {

using Candidate = std::unique_ptr<LiveDesktop> (*)();

std::unique_ptr<LiveDesktop> sessionDesktop() {
    return chooseSessionDesktop(QProcessEnvironment::systemEnvironment());
}

std::unique_ptr<LiveDesktop> x11Root() {
    if (!X11RootDesktop::canConnect())
        return nullptr;
    return std::make_unique<X11RootDesktop>();
}

// Tried in order; the first that answers wins. Desktops with a wallpaper service of their
// own belong before the generic X11 root window.
constexpr Candidate kCandidates[] = {
    sessionDesktop,
    x11Root,
};

} // namespace

void setDesktopPictureRenderer(DesktopPictureRenderer renderer) {
    X11RootDesktop::setPictureRenderer(std::move(renderer));
}

std::unique_ptr<LiveDesktop> chooseLiveDesktop() {
    for (const Candidate candidate : kCandidates)
        if (auto desktop = candidate())
            return desktop;
    return std::make_unique<StoreOnlyDesktop>();
}

} // namespace velmora
