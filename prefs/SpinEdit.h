#pragma once

#include <QSpinBox>

namespace velmora {

// A spin field that behaves like the classic spin edit the dialog was laid out with:
// values set from the program are clamped, the buttons and the Up and Down keys step and
// clamp, any integer may be typed (an out-of-range one is clamped when the field loses the
// focus), a text that is not an integer reads as the minimum, and every change of the text
// raises Change.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TSpinEdit(int minValue, int maxValue, int step, QWidget* parent = nullptr);

    // The text read as an integer and clamped to the range; the minimum when the text is
    // not an integer. Use this rather than QSpinBox::value(), which lags behind a text that
    // is still being typed.
    int Value() const;
    // Clamps to the range. Hides QSpinBox::setValue so that a change of the text that leaves
    // the value as it was (a typed 500 shown as 300) still raises Change.
    void setValue(int value);
    void stepBy(int steps) override;

signals:
    void Change(); // the text changed, by the program, the buttons or typing
    void Click();  // a click into the text part (not the buttons)

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Raises Change when the text differs from the one last seen. The spin box updates its
    // editor with signals blocked, so every road that may change the text ends here.
    void checkText();
    QString m_lastText;
};

} // namespace velmora
