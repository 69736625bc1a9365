/*
 * One table with a row per stored value drives both directions between SettingsKey and the records
 * in memory, so a value's name, storage form and field are tied together in one place. The load
 * walks the whole table and the writers pick rows by id; std::visit then hands the row's member
 * pointer to readStored or writeStored, which convert by the field's type. A new value needs an
 * enumerator and a row at the same position, and its id in the list of one writer if it is to be
 * saved. The four writers share no ids, so each leaves the values of the others untouched.
 */
#include "settings/SettingsStore.h"

#include "base/PlatformError.h"
#include "desktop/Registry.h"

#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <variant>

namespace velmora {

namespace {

// The values of SettingsKey, in the order the load reads them.
enum class Setting {
    MaxMottoLines,
    MottoPosition,
    FontName,
    FontSize,
    FontColor,
    FontCharset,
    FontStyle,
    BackgroundColor,
    CurrentMottoFile,
    CurrentFileLineNumber,
    RefreshBeforeDraw,
    RestoreWhenExit,
    VerticalText,
    XMargin,
    YMargin,
    AutoSwitchInterval,
};

// How a value is kept in the store: a number; a flag (1 is true); a text; a face name (an
// empty one keeps the face in hand); a colour, a font style, as their texts; a character set
// (a number, its low byte).
enum class Stored { Number, Flag, Text, FaceName, Color, Style, Charset };

// Where a value lives: in the settings record or in the motto's look.
using Field =
    std::variant<std::int32_t MottoSettings::*, bool MottoSettings::*, QString MottoSettings::*,
                 QString MottoLook::*, std::int32_t MottoLook::*, std::uint8_t MottoLook::*,
                 FontStyles MottoLook::*>;

// The type of field decides most of the conversion. The stored tag is consulted only where one C++
// type has two forms: a QString as plain text or face name, and a 32-bit integer as number or
// colour. The tag must still agree with the field for the row to read correctly.
struct SettingRow {
    Setting id;
    const char16_t* name;
    Stored stored;
    Field field;
    std::optional<std::int32_t> fallback; // what the load starts from; none: the value in hand
};

using S = MottoSettings;
using L = MottoLook;
// Rows without a fallback start from whatever the caller's records hold. For a flag the fallback
// is a number too, so the 1 of RefreshBeforeDraw means on.
constexpr SettingRow kSettings[] = {
    {Setting::MaxMottoLines, u"MaxMottoLines", Stored::Number, &S::MaxMottoLines, 3},
    {Setting::MottoPosition, u"MottoPosition", Stored::Number, &S::MottoPosition, 6},
    {Setting::FontName, u"FontName", Stored::FaceName, &L::FontName, {}},
    {Setting::FontSize, u"FontSize", Stored::Number, &L::FontSize, {}},
    {Setting::FontColor, u"FontColor", Stored::Color, &L::FontColor, {}},
    {Setting::FontCharset, u"FontCharset", Stored::Charset, &L::FontCharset, {}},
    {Setting::FontStyle, u"FontStyle", Stored::Style, &L::FontStyle, {}},
    {Setting::BackgroundColor, u"BackgroundColor", Stored::Color, &L::BackgroundColor, {}},
    {Setting::CurrentMottoFile, u"CurrentMottoFile", Stored::Text, &S::CurrentMottoFile, {}},
    {Setting::CurrentFileLineNumber, u"CurrentFileLineNumber", Stored::Number,
     &S::CurrentFileLineNumber, 1},
    {Setting::RefreshBeforeDraw, u"RefreshBeforeDraw", Stored::Flag, &S::RefreshBeforeDraw, 1},
    {Setting::RestoreWhenExit, u"RestoreWhenExit", Stored::Flag, &S::RestoreWhenExit, 0},
    {Setting::VerticalText, u"VerticalText", Stored::Flag, &S::VerticalText, 0},
    {Setting::XMargin, u"XMargin", Stored::Number, &S::XMargin, 10},
    {Setting::YMargin, u"YMargin", Stored::Number, &S::YMargin, 10},
    {Setting::AutoSwitchInterval, u"AutoSwitchInterval", Stored::Number, &S::AutoSwitchInterval, 0},
};

// Runs at compile time and compares each row's id with its index, because row() indexes the table
// with the enumerator instead of searching. Two swapped rows would otherwise read and write each
// other's values.
constexpr bool inLoadOrder() {
    for (std::size_t i = 0; i < std::size(kSettings); ++i)
        if (kSettings[i].id != Setting(i))
            return false;
    return true;
}
static_assert(inLoadOrder(), "kSettings lists every setting in the order of Setting");

const SettingRow& row(Setting id) {
    return kSettings[static_cast<std::size_t>(id)];
}

// The field a row names, in the settings record or in the look.
template <typename T, typename Settings, typename Look>
auto& fieldOf(T MottoSettings::*member, Settings& settings, Look&) {
    return settings.*member;
}
// The class of the member pointer selects the overload. Settings and Look are deduced with their
// constness, so the load gets a writable field and the writers a const one from the same code.
template <typename T, typename Settings, typename Look>
auto& fieldOf(T MottoLook::*member, Settings&, Look& look) {
    return look.*member;
}

// Converts one stored value to the field's type T. Nothing is assigned here, so an exception
// thrown on the way leaves the field alone.
template <typename T>
T readStored(const Registry& reg, const QString& name, Stored stored, const T& inHand) {
    if constexpr (std::is_same_v<T, bool>) {
        // Only 1 counts as true; a stored 2 or -1 reads as false.
        return reg.ReadInteger(name) == 1;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        // The mask keeps the low byte of larger numbers: 390 (0x186) becomes 134 (0x86).
        return std::uint8_t(reg.ReadInteger(name) & 0xFF);
    } else if constexpr (std::is_same_v<T, FontStyles>) {
        return TextToFontStyle(reg.ReadString(name));
    } else if constexpr (std::is_same_v<T, QString>) {
        const QString text = reg.ReadString(name);
        // Only a face name falls back to inHand when empty. An empty CurrentMottoFile is a legal
        // value and replaces the old one.
        return stored == Stored::FaceName && text.isEmpty() ? inHand : text;
    } else {
        return stored == Stored::Color ? StringToColor(reg.ReadString(name))
                                       : reg.ReadInteger(name);
    }
}

// The inverse of readStored; both must use the same form for a type, or a saved value would not
// load again.
template <typename T>
void writeStored(Registry& reg, const QString& name, Stored stored, const T& v) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t>) {
        reg.WriteInteger(name, int(v)); // true is written as 1
    } else if constexpr (std::is_same_v<T, FontStyles>) {
        reg.WriteString(name, FontStyleToText(v));
    } else if constexpr (std::is_same_v<T, QString>) {
        reg.WriteString(name, v);
    } else if (stored == Stored::Color) {
        reg.WriteString(name, ColorToString(v));
    } else {
        reg.WriteInteger(name, v);
    }
}

// Reads one value when it exists; an error is recorded and leaves the target as it was.
void readItem(const Registry& reg, const QString& name, QStringList& errors,
              const std::function<void()>& read) {
    // An absent value is not an error: the field keeps what it had before, and no message is
    // added.
    if (!reg.ValueExists(name))
        return;
    // Only PlatformError is turned into a message; other exceptions leave the load.
    try {
        read();
    } catch (const PlatformError& error) {
        errors << error.message();
    }
}

// Opens SettingsKey with creation and writes the values in the order given.
void storeValues(std::initializer_list<Setting> ids, const MottoSettings& settings,
                 const MottoLook& look) {
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    for (const Setting id : ids) {
        const SettingRow& r = row(id);
        const QString name = QString::fromUtf16(r.name);
        // The visit needs both records, whichever of them the row's field belongs to. That is why
        // writers with only one record at hand pass a default-built other one.
        std::visit(
            [&](auto member) { writeStored(reg, name, r.stored, fieldOf(member, settings, look)); },
            r.field);
    }
    reg.CloseKey();
}

} // namespace

QStringList loadSettings(MottoSettings& s, MottoLook& look) {
    QStringList errors;
    Registry reg;
    reg.OpenKey(SettingsKey, true);
    for (const SettingRow& r : kSettings) {
        const QString name = QString::fromUtf16(r.name);
        std::visit(
            [&](auto member) {
                auto& field = fieldOf(member, s, look);
                using T = std::remove_reference_t<decltype(field)>;
                // The fallback goes in before the read, so an absent and an unreadable value end
                // alike: XMargin becomes 10 in both cases and 25 when 25 is stored. Texts and font
                // styles have no conversion from a number and are left out at compile time.
                if constexpr (std::is_arithmetic_v<T>) {
                    if (r.fallback)
                        field = T(*r.fallback);
                }
                readItem(reg, name, errors,
                         [&] { field = readStored(reg, name, r.stored, field); });
            },
            r.field);
    }
    reg.CloseKey();
    // This option has no row in the table, so the loop cannot reset it.
    s.CleanupWhenExit = false;
    return errors;
}

// The default MottoSettings is never written, since the ids listed name only fields of the look.
void storeFontLook(const MottoLook& look) {
    storeValues({Setting::FontName, Setting::FontSize, Setting::FontColor, Setting::FontCharset,
                 Setting::FontStyle},
                MottoSettings(), look);
}

// The rest of this look holds defaults, which must not reach the store; the single id in the list
// keeps them out.
void storeBackgroundColor(std::int32_t color) {
    MottoLook look;
    look.BackgroundColor = color;
    storeValues({Setting::BackgroundColor}, MottoSettings(), look);
}

// CurrentFileLineNumber is left out on purpose of the list's scope: it has its own writer, so
// saving preferences does not store the line number held in s.
void storePreferences(const MottoSettings& s) {
    storeValues({Setting::MottoPosition, Setting::MaxMottoLines, Setting::CurrentMottoFile,
                 Setting::XMargin, Setting::YMargin, Setting::AutoSwitchInterval,
                 Setting::RefreshBeforeDraw, Setting::RestoreWhenExit, Setting::VerticalText},
                s, MottoLook());
}

void storeCurrentFileLineNumber(std::int32_t lineNumber) {
    MottoSettings s;
    s.CurrentFileLineNumber = lineNumber;
    storeValues({Setting::CurrentFileLineNumber}, s, MottoLook());
}

void deleteSettingsKey() {
    Registry reg;
    reg.DeleteKey(SettingsKey);
    reg.CloseKey();
}

} // namespace velmora
