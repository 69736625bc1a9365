#pragma once

#include <utility>

namespace velmora {

// A process-wide service that a test can replace: while a replacement is set it is the one
// used, else the caller's default. replace() returns the one it replaces, so that a scoped
// override can put it back.
template <class Service> class Replaceable {
public:
    Service& orDefault(Service& fallback) const {
        return m_replacement ? *m_replacement : fallback;
    }
    Service* replacement() const { return m_replacement; }
    Service* replace(Service* service) { return std::exchange(m_replacement, service); }

private:
    Service* m_replacement = nullptr;
};

} // namespace velmora
