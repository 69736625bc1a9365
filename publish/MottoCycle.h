#pragma once

#include <QString>

namespace velmora {

// What the motto cycle needs from the main window, one call per step.
class MottoCycleSteps {
public:
    virtual ~MottoCycleSteps() = default;
    virtual QString currentMottoFile() const = 0; // MottoSettings::CurrentMottoFile
    virtual bool refreshBeforeDraw() const = 0;   // MottoSettings::RefreshBeforeDraw
    // Reads "Wallpaper" afresh (readDesktopWallpaper), stores it as CurrentWallpaper and
    // returns it.
    virtual QString readCurrentWallpaper() = 0;
    virtual void readMottoText(int direction) = 0; // ReadMottoText(direction)
    virtual void refresh() = 0;                    // tbtnRefreshClick
    // tbtnDrawMottoClick: refreshes first itself when refreshBeforeDraw(); may decline to
    // draw (after its message box) and still returns normally.
    virtual void drawMotto() = 0;
    virtual void applyWallpaper() = 0; // tbtnApplyWallClick
    // True while a modal window of the program is open; timer ticks are then dropped.
    virtual bool modalWindowOpen() const { return false; }
};

// Move, refresh, draw and apply in one command. Errors of the steps pass through and end
// the cycle at that step. Cycles never nest: a cycle asked for while one is still running
// (inside a message box of its drawing step) is dropped, and so is a timer tick while a
// modal window is open.
class MottoCycle {
public:
    explicit MottoCycle(MottoCycleSteps& steps) : m_steps(steps) {}

    // MottoCycle(direction): pmNextMottoClick runs run(1), pmPrevMottoClick run(-1).
    // False when dropped because a cycle is already running.
    bool run(int direction);
    // Timer1Timer: a forward cycle unless one is running or a modal window is open.
    bool timerTick();

    bool busy() const { return m_running; }
    bool canStart() const { return !m_running; }
    bool canStartTick() const { return !m_running && !m_steps.modalWindowOpen(); }

private:
    void cycle(int direction);

    MottoCycleSteps& m_steps;
    bool m_running = false;
};

} // namespace velmora
