#include "publish/MottoCycle.h"

#include "publish/ApplyWallpaper.h"

namespace velmora {

namespace {
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};
} // namespace

bool MottoCycle::run(int direction) {
    if (!canStart())
        return false;
    cycle(direction);
    return true;
}

bool MottoCycle::timerTick() {
    if (!canStartTick())
        return false;
    cycle(1);
    return true;
}

void MottoCycle::cycle(int direction) {
    if (m_steps.currentMottoFile().isEmpty())
        return;
    RunningFlag running(m_running); // cleared also when a step throws
    // Only move on when the desktop still shows our own picture: after the user picked
    // another wallpaper the motto in the editor goes onto that one first.
    if (isMottoWallpaperFile(m_steps.readCurrentWallpaper()))
        m_steps.readMottoText(direction);
    if (!m_steps.refreshBeforeDraw())
        m_steps.refresh(); // otherwise the drawing refreshes itself
    m_steps.drawMotto();
    m_steps.applyWallpaper();
}

} // namespace velmora
