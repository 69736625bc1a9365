#pragma once

#include "base/Messages.h"

class QWidget;

namespace velmora {

// The windows' message sink: modal message boxes captioned "Velmora" with an OK button,
// plain for the program's own messages and with the error icon for the standard error box.
class MessageBoxes : public MessageSink {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
};

// Shows a platform error in the standard error box of the installed sink.
void showPlatformError(const QString& message);

} // namespace velmora
