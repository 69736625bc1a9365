/*
 * An integer field that reports each change of its text once, while typing as well as on steps and
 * program changes. Several paths lead to checkText, which compares the text with the last one
 * seen, so overlapping notifications for one change raise a single Change. Value reads the text
 * itself and so is usable before the typed number has been corrected.
 */
#include "prefs/SpinEdit.h"

#include <QLineEdit>
#include <QMouseEvent>

namespace velmora {

TSpinEdit::TSpinEdit(int minValue, int maxValue, int step, QWidget* parent) : QSpinBox(parent) {
    setRange(minValue, maxValue);
    setSingleStep(step);
    setWrapping(false);
    setAccelerated(false);
    // An empty or half-typed text becomes the nearest value (the minimum for our ranges)
    // when the field loses the focus.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The start value and m_lastText are set before the connections, so construction raises no
    // Change.
    QSpinBox::setValue(minValue);
    m_lastText = text();
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::checkText);
    connect(this, &QSpinBox::textChanged, this, &TSpinEdit::checkText);
    lineEdit()->installEventFilter(this);
}

void TSpinEdit::setValue(int value) {
    QSpinBox::setValue(value);
    checkText();
}

void TSpinEdit::stepBy(int steps) {
    QSpinBox::stepBy(steps);
    checkText();
}

// Leaving the field can correct the text, so it is compared again after every event, once the base
// class has handled it.
bool TSpinEdit::event(QEvent* event) {
    const bool result = QSpinBox::event(event);
    checkText();
    return result;
}

void TSpinEdit::checkText() {
    const QString now = text();
    if (now == m_lastText)
        return;
    // Stored before the signal, so a handler that leads back here with the same text does not
    // raise Change again.
    m_lastText = now;
    emit Change();
}

// With a range of 1 to 50, "500" gives 50, while "" and "-" give 1. A number too large for int
// also gives the minimum, not the maximum.
int TSpinEdit::Value() const {
    bool ok = false;
    const int v = text().toInt(&ok);
    if (!ok)
        return minimum();
    return qBound(minimum(), v, maximum());
}

// Only ASCII digits and a leading sign pass, so "12a" is refused at once; "" and "-" are
// intermediate and may be typed on.
QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    // Any integer text is taken; the range is enforced on leaving the field.
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && (c == u'-' || c == u'+'))
            continue;
        return QValidator::Invalid;
    }
    bool ok = false;
    input.toInt(&ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

// Not clamped here, unlike Value.
int TSpinEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : minimum();
}

QString TSpinEdit::textFromValue(int value) const {
    return QString::number(value);
}

// Only a left release inside the text part counts, so the arrows raise no Click. The event is
// still passed on.
bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && lineEdit()->rect().contains(me->position().toPoint()))
            emit Click();
    }
    return QSpinBox::eventFilter(watched, event);
}

} // namespace velmora
