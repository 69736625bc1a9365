#pragma once

#include "app/NextAnswer.h"
#include "settings/MottoLook.h"

#include <QDialog>
#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velmora {

// The font chooser with effects: family, style and size lists, underline, strikeout, a
// colour list of the sixteen basic colours (and the current one when it is none of them),
// the character set, a sample, OK and Cancel. It edits the font part of a motto look
// (name, size, colour, charset, style); the background colour passes through unchanged.
class FontChooser : public QDialog, public NextAnswer<FontChooser, std::optional<MottoLook>> {
    Q_OBJECT
public:
    explicit FontChooser(QWidget* parent = nullptr);

    void setChoice(const MottoLook& look);
    MottoLook choice() const;

    // Shows the dialog modally; true on OK. A queued answer is taken instead of showing it.
    bool run();

    // The choice that the latest run() offered (what the dialog was shown with).
    static MottoLook lastOffered();

private:
    void fillColors(std::int32_t current);
    void updateSample();
    void selectFamily(const QString& name);
    void selectSize(int size);

    QLineEdit* m_familyEdit = nullptr;
    QListWidget* m_families = nullptr;
    QListWidget* m_styles = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    QListWidget* m_sizes = nullptr;
    QCheckBox* m_strikeout = nullptr;
    QCheckBox* m_underline = nullptr;
    QComboBox* m_colors = nullptr;
    QComboBox* m_charsets = nullptr;
    QLabel* m_sample = nullptr;
    QPushButton* m_ok = nullptr;
    std::int32_t m_backgroundColor = clBackground;
};

// Point sizes the chooser takes: the range of the classic chooser's size field.
inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 1638;

// The size typed into the size field in whole points, a decimal point or comma allowed and
// rounded ("10.5" gives 11); nullopt when nothing that can be drawn is typed.
std::optional<int> typedFontSize(const QString& text);

// The sixteen basic colours as the colour list names them.
struct BasicColor {
    std::int32_t value;
    const char16_t* name;
};
extern const BasicColor kBasicColors[16];

} // namespace velmora
