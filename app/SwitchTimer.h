#pragma once

#include "app/Clock.h"

#include <QObject>
#include <memory>

namespace velmora {

// The auto-switch timer Timer1: ticks every AutoSwitchInterval minutes while enabled.
// A new interval takes effect at once: a running timer counts anew, and 0 stops it.
// Time comes from Clock::instance().
class SwitchTimer : public QObject {
    Q_OBJECT
public:
    explicit SwitchTimer(QObject* parent = nullptr);
    ~SwitchTimer() override;

    int minutes() const { return m_minutes; }
    void setMinutes(int minutes);
    qint64 intervalMsecs() const;

    bool isActive() const { return m_alarm != nullptr; }
    // Starts counting when stopped and the interval is above 0; a running timer goes on.
    void start();
    void stop();

signals:
    void timeout();

private:
    void arm();

    int m_minutes = 1;
    std::unique_ptr<Clock::Alarm> m_alarm;
};

} // namespace velmora
