/*
 * Prepares what windows rely on (application name, resources, icon, font substitutions, the
 * message sink) before the first one is built, and turns a PlatformError that escapes an event
 * into an error box.
 */
#include "app/VelmoraApplication.h"

#include "app/Fonts.h"
#include "app/ProgramPictures.h"
#include "app/Resources.h"
#include "base/PlatformError.h"

#include <QIcon>

namespace velmora {

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Velmora"));
    initResources();
    setWindowIcon(velmora::programIcon());
    registerFontSubstitutions();
    setMessageSink(&m_boxes);
}

VelmoraApplication::~VelmoraApplication() {
    // m_boxes dies right after this body, so the sink lets go of it first.
    setMessageSink(nullptr);
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
        return false;
    }
}

} // namespace velmora
