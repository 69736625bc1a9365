#pragma once

class QCoreApplication;

namespace velmora {

// Installs Qt's own Simplified Chinese texts (standard buttons, common dialogs, context menus),
// so Qt's widgets speak the same language as the program whatever the system locale is.
// Missing catalogues leave Qt's English texts in place.
void installChineseTranslations(QCoreApplication& app);

} // namespace velmora
