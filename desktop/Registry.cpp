#include "desktop/Registry.h"

#include "desktop/RegValues.h"

// The typed reads and writes, the same over both backends' raw values.
namespace velmora {

std::int32_t Registry::ReadInteger(const QString& name) const {
    return regvalues::integerOf(ReadValue(name), name);
}

QString Registry::ReadString(const QString& name) const {
    return regvalues::stringOf(ReadValue(name), name);
}

void Registry::WriteInteger(const QString& name, std::int32_t value) {
    WriteValue(name, regvalues::dwordValue(value));
}

void Registry::WriteString(const QString& name, const QString& value) {
    WriteValue(name, regvalues::stringValue(value));
}

} // namespace velmora
