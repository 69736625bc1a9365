#pragma once

#include "settings/MottoLook.h"
#include "settings/MottoSettings.h"

#include <QStringList>
#include <cstdint>

namespace velmora {

// Fills settings and look from SettingsKey (opened with creation), value by value in the
// fixed order. A value that is absent keeps its default; a value that cannot be read keeps its
// default as well and its error message is returned, and the load goes on. The caller shows
// each message in the standard error box. CleanupWhenExit is always false afterwards.
QStringList loadSettings(MottoSettings& settings, MottoLook& look);

// The writers of the commands; each opens SettingsKey with creation and writes its values in
// its fixed order. A failed write throws PlatformError; the values before it stay stored.
void storeFontLook(const MottoLook& look); // FontName, FontSize, FontColor, FontCharset, FontStyle
void storeBackgroundColor(std::int32_t color);
void storePreferences(const MottoSettings& settings);
void storeCurrentFileLineNumber(std::int32_t lineNumber);

// Deletes SettingsKey with everything in it; "Software\Quorvane" stays.
void deleteSettingsKey();

} // namespace velmora
