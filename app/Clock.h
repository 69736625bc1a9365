#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace velmora {

// The time source of the auto-switch timer. Tests put a clock of their own in its place
// (setInstance) and move time forward themselves, so minutes pass in no time.
class Clock {
public:
    // A pending call; destroying it cancels the call.
    class Alarm {
    public:
        virtual ~Alarm() = default;
    };

    virtual ~Clock() = default;

    static Clock& instance();
    // nullptr puts the system clock back. The caller keeps ownership.
    static Clock* setInstance(Clock* clock); // returns the clock it replaces

    // The length of one minute of AutoSwitchInterval in milliseconds.
    virtual qint64 msecsPerMinute() const = 0;
    // Calls due every msec milliseconds from now on, on the GUI thread, until the alarm goes.
    virtual std::unique_ptr<Alarm> schedule(qint64 msec, std::function<void()> due) = 0;
};

} // namespace velmora
