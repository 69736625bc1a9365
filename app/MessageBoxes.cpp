/*
 * Shows modal boxes over the active window, returning only once the user has closed them.
 * showPlatformError formats its text with errorBoxText and goes through messages(), so it reaches
 * whichever sink is installed.
 */
#include "app/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {
namespace {

void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QStringLiteral("Velmora"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace

void MessageBoxes::showMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, text);
}
void MessageBoxes::showError(const QString& text) {
    showBox(QMessageBox::Critical, text);
}

void showPlatformError(const QString& message) {
    messages().showError(errorBoxText(message));
}

} // namespace velmora
