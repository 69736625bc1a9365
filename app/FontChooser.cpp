/*
 * Edits a font look through lists paired with edit fields. setChoice fills the controls from a
 * look, choice() reads them back, and updateSample, run on nearly every change, redraws the sample
 * and enables OK only for a usable look. Name and size are read from the edit fields, not from the
 * lists. The colour and charset lists are filled only by setChoice, so it has to come before
 * run(); the caller then reads choice() once run() has returned true.
 */
#include "app/FontChooser.h"

#include "app/Fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace velmora {

// The lowest byte is red and the third is blue: 0x0000FF is red, 0xFF0000 is blue. Convert with
// colorValueToQColor; handing a value straight to QColor would swap the two.
const BasicColor kBasicColors[16] = {
    {0x000000, u"黑色"},   {0x000080, u"褐红色"}, {0x008000, u"绿色"},   {0x008080, u"橄榄色"},
    {0x800000, u"深蓝色"}, {0x800080, u"紫色"},   {0x808000, u"深青色"}, {0x808080, u"灰色"},
    {0xC0C0C0, u"银色"},   {0x0000FF, u"红色"},   {0x00FF00, u"酸橙色"}, {0x00FFFF, u"黄色"},
    {0xFF0000, u"蓝色"},   {0xFF00FF, u"紫红色"}, {0xFFFF00, u"水绿色"}, {0xFFFFFF, u"白色"},
};

namespace {

MottoLook g_lastOffered;

const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct Charset {
    int value;
    const char16_t* name;
};
// Entries are looked up by value, so their order matters only for display. A value has to fit into
// one byte, because choice() narrows it to std::uint8_t.
const Charset kCharsets[] = {
    {0, u"西方"},       {2, u"符号"},       {134, u"中文 GB2312"}, {136, u"中文 Big5"},
    {128, u"日文"},     {129, u"韩文"},     {161, u"希腊语"},      {162, u"土耳其语"},
    {177, u"希伯来语"}, {178, u"阿拉伯语"}, {186, u"波罗的海语"},  {204, u"西里尔语"},
    {238, u"中欧字符"}, {222, u"泰语"},     {163, u"越南语"},
};

// Style list rows: regular, italic, bold, bold italic.
const char16_t* const kStyleNames[] = {u"常规", u"倾斜", u"粗体", u"粗偏斜体"};

QIcon swatch(const QColor& color) {
    QPixmap pixmap(24, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel pen draws a rectangle one pixel larger than the given size, so 23 by 11 puts the
    // frame on the outer edge of the 24 by 12 pixmap.
    painter.drawRect(0, 0, 23, 11);
    return QIcon(pixmap);
}

} // namespace

std::optional<int> typedFontSize(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    const int size = ok ? qRound(value) : 0;
    if (size < kMinFontSize || size > kMaxFontSize)
        return std::nullopt;
    return size;
}

FontChooser::FontChooser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("字体"));

    m_familyEdit = new QLineEdit(this);
    m_families = new QListWidget(this);
    QStringList families = QFontDatabase::families();
    // The Windows names the program stores are offered as well; they map onto installed faces.
    for (const QString& name : QFont::substitutions())
        if (!families.contains(name))
            families << name;
    families.sort(Qt::CaseInsensitive);
    m_families->addItems(families);

    m_styles = new QListWidget(this);
    for (const char16_t* name : kStyleNames)
        m_styles->addItem(QString::fromUtf16(name));

    m_sizeEdit = new QLineEdit(this);
    // Sizes with a decimal are typed too ("10.5"); they are rounded to whole points.
    m_sizeEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,4}([.,]\\d?)?")), m_sizeEdit));
    m_sizes = new QListWidget(this);
    for (int size : kSizes)
        m_sizes->addItem(QString::number(size));

    m_strikeout = new QCheckBox(QStringLiteral("删除线(&K)"), this);
    m_underline = new QCheckBox(QStringLiteral("下划线(&U)"), this);
    m_colors = new QComboBox(this);
    m_charsets = new QComboBox(this);
    m_sample = new QLabel(QStringLiteral("AaBbYyZz 座右铭"), this);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumSize(200, 60);
    m_sample->setAutoFillBackground(true);

    auto* lists = new QGridLayout;
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* result = new QLabel(text, this);
        result->setBuddy(buddy);
        return result;
    };
    lists->addWidget(label(QStringLiteral("字体(&F):"), m_familyEdit), 0, 0);
    lists->addWidget(label(QStringLiteral("字形(&Y):"), m_styles), 0, 1);
    lists->addWidget(label(QStringLiteral("大小(&S):"), m_sizeEdit), 0, 2);
    lists->addWidget(m_familyEdit, 1, 0);
    lists->addWidget(new QLabel(this), 1, 1);
    lists->addWidget(m_sizeEdit, 1, 2);
    lists->addWidget(m_families, 2, 0);
    lists->addWidget(m_styles, 2, 1);
    lists->addWidget(m_sizes, 2, 2);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(1, 2);
    lists->setColumnStretch(2, 1);

    auto* effects = new QGroupBox(QStringLiteral("效果"), this);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(m_strikeout);
    effectsLayout->addWidget(m_underline);
    effectsLayout->addWidget(label(QStringLiteral("颜色(&C):"), m_colors));
    effectsLayout->addWidget(m_colors);

    auto* sample = new QGroupBox(QStringLiteral("示例"), this);
    auto* sampleLayout = new QVBoxLayout(sample);
    sampleLayout->addWidget(m_sample);
    sampleLayout->addWidget(label(QStringLiteral("字符集(&R):"), m_charsets));
    sampleLayout->addWidget(m_charsets);

    auto* lower = new QHBoxLayout;
    lower->addWidget(effects);
    lower->addWidget(sample, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(lower);
    layout->addWidget(buttons);

    connect(m_families, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // The text is empty when the list has no current row; copying it would wipe the name in
        // the field.
        if (!text.isEmpty())
            m_familyEdit->setText(text);
        updateSample();
    });
    // textEdited fires for typing but not for setText, so list and field do not trigger each other
    // in a loop. The match is only scrolled to: making it current would replace the half-typed
    // name with the full one.
    connect(m_familyEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const auto found = m_families->findItems(text, Qt::MatchStartsWith);
        if (!found.isEmpty())
            m_families->scrollToItem(found.first(), QAbstractItemView::PositionAtTop);
        updateSample();
    });
    connect(m_styles, &QListWidget::currentRowChanged, this, &FontChooser::updateSample);
    connect(m_sizes, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // selectSize clears the current row for an unlisted size, which arrives here as empty text
        // and must not blank the field.
        if (!text.isEmpty())
            m_sizeEdit->setText(text);
        updateSample();
    });
    connect(m_sizeEdit, &QLineEdit::textEdited, this, &FontChooser::updateSample);
    connect(m_strikeout, &QCheckBox::toggled, this, &FontChooser::updateSample);
    connect(m_underline, &QCheckBox::toggled, this, &FontChooser::updateSample);
    // The charset list is not connected: lookFont does not use the charset, so the sample would
    // look the same.
    connect(m_colors, &QComboBox::currentIndexChanged, this, &FontChooser::updateSample);
}

// Rebuilds the list each time, so a custom colour from an earlier call does not linger. count()
// taken before addItem is the row the new item will get: 0x0000FF gives row 9, and a colour
// outside the table gets row 16.
void FontChooser::fillColors(std::int32_t current) {
    m_colors->clear();
    int index = -1;
    for (const BasicColor& basic : kBasicColors) {
        if (basic.value == current)
            index = m_colors->count();
        m_colors->addItem(swatch(colorValueToQColor(basic.value)), QString::fromUtf16(basic.name),
                          basic.value);
    }
    if (index < 0) {
        index = m_colors->count();
        m_colors->addItem(swatch(colorValueToQColor(current)), QStringLiteral("自定义"), current);
    }
    m_colors->setCurrentIndex(index);
}

void FontChooser::selectFamily(const QString& name) {
    auto found = m_families->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        // A face that is not listed is added at the top, so a stored look keeps its font name and
        // the second search finds an item.
        m_families->insertItem(0, name);
        found = m_families->findItems(name, Qt::MatchExactly);
    }
    m_families->setCurrentItem(found.first());
    // Set here as well, because the list sends no signal when the item was already current, while
    // the field may hold other typed text.
    m_familyEdit->setText(name);
}

// The field always gets the size, the list only when it has it: 12 selects row 4, while 13 leaves
// no row selected.
void FontChooser::selectSize(int size) {
    const auto found = m_sizes->findItems(QString::number(size), Qt::MatchExactly);
    if (!found.isEmpty())
        m_sizes->setCurrentItem(found.first());
    else
        m_sizes->setCurrentRow(-1);
    m_sizeEdit->setText(QString::number(size));
}

// Filling the controls fires updateSample while some are still empty or hold old values. choice()
// copes by falling back to defaults, and the last call below draws the finished state.
void FontChooser::setChoice(const MottoLook& look) {
    selectFamily(look.FontName);
    // Italic adds 1 and bold adds 2, matching the rows of kStyleNames: bold italic is row 3.
    // choice() reverses this.
    m_styles->setCurrentRow((look.FontStyle.testFlag(FontStyle::Italic) ? 1 : 0) +
                            (look.FontStyle.testFlag(FontStyle::Bold) ? 2 : 0));
    selectSize(look.FontSize);
    m_strikeout->setChecked(look.FontStyle.testFlag(FontStyle::Strikeout));
    m_underline->setChecked(look.FontStyle.testFlag(FontStyle::Underline));
    fillColors(look.FontColor);
    m_charsets->clear();
    for (const Charset& charset : kCharsets)
        m_charsets->addItem(QString::fromUtf16(charset.name), charset.value);
    int index = m_charsets->findData(int(look.FontCharset));
    if (index < 0) {
        // An unlisted charset gets an entry named by its number, here row 15 after the 15 known
        // ones, so choice() returns it unchanged.
        m_charsets->addItem(QString::number(look.FontCharset), int(look.FontCharset));
        index = m_charsets->count() - 1;
    }
    m_charsets->setCurrentIndex(index);
    m_backgroundColor = look.BackgroundColor;
    updateSample();
}

MottoLook FontChooser::choice() const {
    MottoLook look;
    look.FontName = m_familyEdit->text().trimmed();
    // 0 stands for a size that cannot be used; updateSample disables OK on it.
    look.FontSize = typedFontSize(m_sizeEdit->text()).value_or(0);
    // With no row selected currentRow() is -1, which counts as regular.
    const int style = std::max(0, m_styles->currentRow());
    look.FontStyle = {};
    look.FontStyle.setFlag(FontStyle::Italic, style == 1 || style == 3);
    look.FontStyle.setFlag(FontStyle::Bold, style >= 2);
    look.FontStyle.setFlag(FontStyle::Underline, m_underline->isChecked());
    look.FontStyle.setFlag(FontStyle::Strikeout, m_strikeout->isChecked());
    look.FontColor = m_colors->currentData().toInt();
    look.FontCharset = std::uint8_t(m_charsets->currentData().toInt());
    look.BackgroundColor = m_backgroundColor;
    return look;
}

void FontChooser::updateSample() {
    MottoLook current = choice();
    // A look that cannot be drawn is not taken.
    m_ok->setEnabled(current.FontSize > 0 && !current.FontName.isEmpty());
    if (current.FontSize <= 0)
        current.FontSize = 12;
    m_sample->setFont(lookFont(current));
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, colorValueToQColor(current.FontColor));
    // On the editor's own colour, so a white motto stays readable.
    palette.setColor(QPalette::Window, colorValueToQColor(m_backgroundColor));
    m_sample->setPalette(palette);
}

// A queued answer goes through setChoice, so the caller reads it with choice() just as after a
// real dialog. After Cancel in the shown dialog the controls keep the user's edits, so choice() is
// then not the look that was offered.
bool FontChooser::run() {
    g_lastOffered = choice();
    if (const auto answer = takeNextAnswer()) {
        if (*answer) {
            MottoLook look = **answer;
            // The dialog cannot change the background, so a queued answer may not either.
            look.BackgroundColor = g_lastOffered.BackgroundColor;
            setChoice(look);
        }
        return answer->has_value();
    }
    return exec() == QDialog::Accepted;
}

MottoLook FontChooser::lastOffered() {
    return g_lastOffered;
}

} // namespace velmora
