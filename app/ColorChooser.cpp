/*
 * Runs the colour dialog, or takes a queued answer in its place, and keeps the result for
 * chosen(); Cancel leaves the earlier colour there.
 */
#include "app/ColorChooser.h"

namespace velmora {
namespace {

QColor g_lastOffered;

} // namespace

ColorChooser::ColorChooser(QWidget* parent) : QColorDialog(parent) {}

bool ColorChooser::run(const QColor& initial) {
    g_lastOffered = initial;
    setCurrentColor(initial);
    if (const auto answer = takeNextAnswer()) {
        // The outer optional means an answer was queued; an empty inner one means Cancel.
        if (*answer)
            m_chosen = **answer;
        return answer->has_value();
    }
    if (exec() != QDialog::Accepted)
        return false;
    m_chosen = selectedColor();
    return true;
}

QColor ColorChooser::lastOffered() {
    return g_lastOffered;
}

} // namespace velmora
