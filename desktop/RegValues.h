#pragma once

#include "desktop/Registry.h"

namespace velmora::regvalues {

// The classic registry class's value rules, shared by the store file and the real registry.
QString dataTypeError(const QString& name); // "Invalid data type for '%s'"
QString getDataError(const QString& name);  // "Failed to get data for '%s'"
QString setDataError(const QString& name);  // "Failed to set data for '%s'"

// ReadInteger on what ReadValue gave: a missing value or one over 4 bytes fails to get data
// (the 4-byte buffer is checked before the type), any type but REG_DWORD is the wrong type.
std::int32_t integerOf(const std::optional<RegValue>& value, const QString& name);
// ReadString: empty for a missing or empty value, up to the first NUL; the wrong type
// unless REG_SZ or REG_EXPAND_SZ.
QString stringOf(const std::optional<RegValue>& value, const QString& name);

// CurrentPath after OpenKey(given) succeeded, with `current` the path of the key open before
// (empty when none): a relative path is appended to it, a leading "\\" starts from the root.
QString currentPathAfterOpen(const QString& given, const QString& current);

RegValue dwordValue(std::int32_t value);
RegValue stringValue(const QString& value); // REG_SZ, UTF-16LE with its NUL

} // namespace velmora::regvalues
