#pragma once

#include "app/Clock.h"
#include "support/ScopedOverride.h"

#include <algorithm>
#include <memory>
#include <vector>

// A clock that stands still until the test moves it: advance() runs every alarm that falls
// due on the way, in time order, so minutes of the auto-switch timer pass at once.
class FakeClock : public velmora::Clock {
public:
    qint64 msecsPerMinute() const override { return 60000; }

    std::unique_ptr<Alarm> schedule(qint64 msec, std::function<void()> due) override {
        auto entry = std::make_shared<Entry>(
            Entry{m_now + msec, std::max<qint64>(1, msec), std::move(due), true});
        m_entries.push_back(entry);
        return std::make_unique<FakeAlarm>(entry);
    }

    void advance(qint64 msec) {
        const qint64 target = m_now + msec;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries)
                if (e->alive && e->next <= target && (!next || e->next < next->next))
                    next = e;
            if (!next)
                break;
            m_now = next->next;
            next->next += next->every;
            next->due(); // may cancel or add alarms
        }
        m_now = target;
        std::erase_if(m_entries, [](const auto& e) { return !e->alive; });
    }

    qint64 now() const { return m_now; }

private:
    struct Entry {
        qint64 next;
        qint64 every;
        std::function<void()> due;
        bool alive;
    };
    class FakeAlarm : public Alarm {
    public:
        explicit FakeAlarm(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~FakeAlarm() override { m_entry->alive = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::vector<std::shared_ptr<Entry>> m_entries;
    qint64 m_now = 0;
    // Installed for the clock's life; the clock it replaced comes back after.
    ScopedOverride<Clock*> m_installed{setInstance, this};
};
