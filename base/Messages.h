#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Where the program's own fixed messages go. The windows install a sink that shows a modal
// message box (caption "Velmora", OK); tests install a recorder. Code below the windows shows
// messages only through this seam.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Plain information box: caption "Velmora", OK, no icon.
    virtual void showMessage(const QString& text) = 0;
    // The standard error box (caption "Velmora", error icon, OK); text as given, the caller
    // has already applied the full-stop rule (see errorBoxText).
    virtual void showError(const QString& text) = 0;
};

MessageSink& messages();
// nullptr: back to the default (stderr). Returns the sink it replaces.
MessageSink* setMessageSink(MessageSink* sink);

// The standard error box's text: "." appended only when the last character's code is above
// that of ".".
QString errorBoxText(const QString& message);

} // namespace velmora
