/*
 * Holds one alarm from Clock, whose presence is the running state: arm() sets it, stop() drops it.
 */
#include "app/SwitchTimer.h"

namespace velmora {

SwitchTimer::SwitchTimer(QObject* parent) : QObject(parent) {}

SwitchTimer::~SwitchTimer() = default;

qint64 SwitchTimer::intervalMsecs() const {
    // Widened before multiplying: at 60000 ms a minute, 40000 minutes make 2400000000, too much
    // for an int.
    return qint64(m_minutes) * Clock::instance().msecsPerMinute();
}

void SwitchTimer::setMinutes(int minutes) {
    // Negative minutes count as 0, which is off.
    m_minutes = qMax(0, minutes);
    if (!isActive())
        return;
    if (m_minutes == 0)
        stop();
    else
        arm();
}

void SwitchTimer::start() {
    if (!isActive() && m_minutes > 0)
        arm();
}

void SwitchTimer::stop() {
    m_alarm.reset();
}

void SwitchTimer::arm() {
    m_alarm = Clock::instance().schedule(intervalMsecs(), [this] { emit timeout(); });
}

} // namespace velmora
