#pragma once

#include <utility>

// Installs a test's stand-in for a process-wide service and puts back whatever was installed
// before when it goes out of scope, so one test's override never leaks into the next.
// The setter must return the value it replaces, e.g.
//     ScopedOverride screen(velmora::setScreenService, &fakeScreen);
//     ScopedOverride store(velmora::Registry::setStoreFile, home.storeFile());
// A fixture whose override lives from init() to cleanup() holds it in a std::optional.
template <typename T, typename Param = T> class [[nodiscard]] ScopedOverride {
public:
    using Setter = T (*)(Param);

    template <typename V>
    ScopedOverride(Setter set, V&& value) : m_set(set), m_previous(set(std::forward<V>(value))) {}
    ~ScopedOverride() { m_set(std::move(m_previous)); }

    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Setter m_set;
    T m_previous;
};

template <typename T, typename Param, typename V>
ScopedOverride(T (*)(Param), V&&) -> ScopedOverride<T, Param>;
