#pragma once

#include <QString>
#include <stdexcept>

namespace velmora {

// The one error type of the platform layer: registry, file and picture failures.
// Handlers let it pass; the application shows it in the standard error box.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace velmora
