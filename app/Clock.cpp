#include "app/Clock.h"

#include "base/Replaceable.h"

#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

namespace velmora {

namespace {

class TimerAlarm : public Clock::Alarm {
public:
    TimerAlarm(qint64 msec, std::function<void()> due) : m_timer(new QTimer) {
        QObject::connect(m_timer, &QTimer::timeout, std::move(due));
        m_timer->start(int(std::clamp<qint64>(msec, 1, std::numeric_limits<int>::max())));
    }
    // A tick's own handler may cancel it: the timer goes only once its signal has returned.
    ~TimerAlarm() override {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

// Real time. VELMORA_MINUTE_MSECS shortens the minute for the real-time smoke test only.
class SystemClock : public Clock {
public:
    SystemClock() {
        bool ok = false;
        const qint64 msecs = qEnvironmentVariableIntValue("VELMORA_MINUTE_MSECS", &ok);
        m_minute = ok && msecs > 0 ? msecs : 60000;
    }
    qint64 msecsPerMinute() const override { return m_minute; }
    std::unique_ptr<Alarm> schedule(qint64 msec, std::function<void()> due) override {
        return std::make_unique<TimerAlarm>(msec, std::move(due));
    }

private:
    qint64 m_minute;
};

Replaceable<Clock> g_clock;

} // namespace

Clock& Clock::instance() {
    static SystemClock system;
    return g_clock.orDefault(system);
}

Clock* Clock::setInstance(Clock* clock) {
    return g_clock.replace(clock);
}

} // namespace velmora
