#include "app/ColorChooser.h"

#include <optional>

namespace velmora {
namespace {

struct PendingAnswer {
    bool accept = false;
    QColor color;
};
std::optional<PendingAnswer> g_next;
QColor g_lastOffered;

} // namespace

ColorChooser::ColorChooser(QWidget* parent) : QColorDialog(parent) {}

bool ColorChooser::run(const QColor& initial) {
    g_lastOffered = initial;
    setCurrentColor(initial);
    if (g_next) {
        const PendingAnswer answer = *g_next;
        g_next.reset();
        if (answer.accept)
            m_chosen = answer.color;
        return answer.accept;
    }
    if (exec() != QDialog::Accepted)
        return false;
    m_chosen = selectedColor();
    return true;
}

void ColorChooser::setNextAnswer(const QColor& color) {
    g_next = PendingAnswer{true, color};
}
void ColorChooser::setNextCancel() {
    g_next = PendingAnswer{false, {}};
}
void ColorChooser::clearNextAnswer() {
    g_next.reset();
}
bool ColorChooser::hasNextAnswer() {
    return g_next.has_value();
}
QColor ColorChooser::lastOffered() {
    return g_lastOffered;
}

} // namespace velmora
