#pragma once

#include <QString>
#include <cstdint>

namespace velmora {

inline const QString SettingsKey = QStringLiteral("Software\\Quorvane\\Velmora");

// The program-wide options. Zero state until the settings load fills it.
struct MottoSettings {
    QString CurrentMottoFile;               // relative to the motto folder
    std::int32_t CurrentFileLineNumber = 0; // 1-based, comment lines not counted
    std::int32_t MottoPosition = 0;         // 0..8 compass index, -1 none
    std::int32_t MaxMottoLines = 0;
    std::int32_t XMargin = 0;
    std::int32_t YMargin = 0;
    bool RefreshBeforeDraw = false;
    bool RestoreWhenExit = false;
    bool VerticalText = false;
    bool CleanupWhenExit = false;        // this run only, never stored
    std::int32_t AutoSwitchInterval = 0; // minutes, 0 off
};

} // namespace velmora
