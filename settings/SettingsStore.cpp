#include "settings/SettingsStore.h"

#include "base/PlatformError.h"
#include "desktop/hive/Registry.h"

#include <functional>

namespace velmora {

namespace {

// Reads one value when it exists; an error is recorded and leaves the target as it was.
void readItem(const Registry& reg, const QString& name, QStringList& errors,
              const std::function<void()>& read) {
    if (!reg.ValueExists(name))
        return;
    try {
        read();
    } catch (const PlatformError& error) {
        errors << error.message();
    }
}

} // namespace

QStringList loadSettings(MottoSettings& s, MottoLook& look) {
    QStringList errors;
    Registry reg;
    reg.OpenKey(SettingsKey, true);

    auto integer = [&](const QString& name, std::int32_t& field, std::int32_t fallback) {
        field = fallback;
        readItem(reg, name, errors, [&] { field = reg.ReadInteger(name); });
    };
    auto flag = [&](const QString& name, bool& field, bool fallback) {
        field = fallback;
        readItem(reg, name, errors, [&] { field = reg.ReadInteger(name) == 1; });
    };

    integer(QStringLiteral("MaxMottoLines"), s.MaxMottoLines, 3);
    integer(QStringLiteral("MottoPosition"), s.MottoPosition, 6);
    readItem(reg, QStringLiteral("FontName"), errors, [&] {
        const QString name = reg.ReadString(QStringLiteral("FontName"));
        if (!name.isEmpty())
            look.FontName = name;
    });
    readItem(reg, QStringLiteral("FontSize"), errors,
             [&] { look.FontSize = reg.ReadInteger(QStringLiteral("FontSize")); });
    readItem(reg, QStringLiteral("FontColor"), errors,
             [&] { look.FontColor = StringToColor(reg.ReadString(QStringLiteral("FontColor"))); });
    readItem(reg, QStringLiteral("FontCharset"), errors, [&] {
        look.FontCharset = std::uint8_t(reg.ReadInteger(QStringLiteral("FontCharset")) & 0xFF);
    });
    readItem(reg, QStringLiteral("FontStyle"), errors, [&] {
        look.FontStyle = TextToFontStyle(reg.ReadString(QStringLiteral("FontStyle")));
    });
    readItem(reg, QStringLiteral("BackgroundColor"), errors, [&] {
        look.BackgroundColor = StringToColor(reg.ReadString(QStringLiteral("BackgroundColor")));
    });
    readItem(reg, QStringLiteral("CurrentMottoFile"), errors,
             [&] { s.CurrentMottoFile = reg.ReadString(QStringLiteral("CurrentMottoFile")); });
    integer(QStringLiteral("CurrentFileLineNumber"), s.CurrentFileLineNumber, 1);
    flag(QStringLiteral("RefreshBeforeDraw"), s.RefreshBeforeDraw, true);
    flag(QStringLiteral("RestoreWhenExit"), s.RestoreWhenExit, false);
    flag(QStringLiteral("VerticalText"), s.VerticalText, false);
    integer(QStringLiteral("XMargin"), s.XMargin, 10);
    integer(QStringLiteral("YMargin"), s.YMargin, 10);
    integer(QStringLiteral("AutoSwitchInterval"), s.AutoSwitchInterval, 0);

    reg.CloseKey();
    s.CleanupWhenExit = false;
    return errors;
}

void storeFontLook(const MottoLook& look) {
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    reg.WriteString(QStringLiteral("FontName"), look.FontName);
    reg.WriteInteger(QStringLiteral("FontSize"), look.FontSize);
    reg.WriteString(QStringLiteral("FontColor"), ColorToString(look.FontColor));
    reg.WriteInteger(QStringLiteral("FontCharset"), look.FontCharset);
    reg.WriteString(QStringLiteral("FontStyle"), FontStyleToText(look.FontStyle));
    reg.CloseKey();
}

void storeBackgroundColor(std::int32_t color) {
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    reg.WriteString(QStringLiteral("BackgroundColor"), ColorToString(color));
    reg.CloseKey();
}

void storePreferences(const MottoSettings& s) {
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    reg.WriteInteger(QStringLiteral("MottoPosition"), s.MottoPosition);
    reg.WriteInteger(QStringLiteral("MaxMottoLines"), s.MaxMottoLines);
    reg.WriteString(QStringLiteral("CurrentMottoFile"), s.CurrentMottoFile);
    reg.WriteInteger(QStringLiteral("XMargin"), s.XMargin);
    reg.WriteInteger(QStringLiteral("YMargin"), s.YMargin);
    reg.WriteInteger(QStringLiteral("AutoSwitchInterval"), s.AutoSwitchInterval);
    reg.WriteInteger(QStringLiteral("RefreshBeforeDraw"), s.RefreshBeforeDraw ? 1 : 0);
    reg.WriteInteger(QStringLiteral("RestoreWhenExit"), s.RestoreWhenExit ? 1 : 0);
    reg.WriteInteger(QStringLiteral("VerticalText"), s.VerticalText ? 1 : 0);
    reg.CloseKey();
}

void storeCurrentFileLineNumber(std::int32_t lineNumber) {
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    reg.WriteInteger(QStringLiteral("CurrentFileLineNumber"), lineNumber);
    reg.CloseKey();
}

void deleteSettingsKey() {
    Registry reg;
    reg.DeleteKey(SettingsKey);
    reg.CloseKey();
}

} // namespace velmora
