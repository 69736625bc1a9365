#include "desktop/SystemColors.h"

#include "base/PlatformError.h"
#include "desktop/Registry.h"

#include <QGuiApplication>
#include <QPalette>

namespace velmora {

QColor desktopBackgroundColor() {
    try {
        Registry reg;
        if (reg.OpenKey(QStringLiteral("Control Panel\\Colors"), false) &&
            reg.ValueExists(QStringLiteral("Background"))) {
            const QStringList parts =
                reg.ReadString(QStringLiteral("Background")).split(u' ', Qt::SkipEmptyParts);
            if (parts.size() == 3) {
                bool ok[3];
                const int r = parts[0].toInt(&ok[0]), g = parts[1].toInt(&ok[1]),
                          b = parts[2].toInt(&ok[2]);
                if (ok[0] && ok[1] && ok[2])
                    return QColor(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
            }
        }
    } catch (const PlatformError&) {
        // an unreadable value leaves the Windows default
    }
    return QColor(0, 0, 0);
}

QColor systemColor(int index) {
    if (index == 1)
        return desktopBackgroundColor();
    // Without a GUI application there is no palette to ask.
    if (!qGuiApp)
        return QColor(0, 0, 0);
    const QPalette pal = QGuiApplication::palette();
    using R = QPalette::ColorRole;
    auto active = [&](R role) { return pal.color(QPalette::Active, role); };
    auto inactive = [&](R role) { return pal.color(QPalette::Inactive, role); };
    switch (index) {
    case 0:
        return active(R::Mid); // scroll bar
    case 1:
        return desktopBackgroundColor(); // desktop background
    case 2:
        return active(R::Highlight); // active caption
    case 3:
        return inactive(R::Mid); // inactive caption
    case 4:
        return active(R::Window); // menu
    case 5:
        return active(R::Base); // window
    case 6:
        return active(R::Shadow); // window frame
    case 7:
        return active(R::WindowText); // menu text
    case 8:
        return active(R::Text); // window text
    case 9:
        return active(R::HighlightedText); // caption text
    case 10:                               // active border
    case 11:                               // inactive border
        return active(R::Window);
    case 12:
        return active(R::Dark); // application workspace
    case 13:
        return active(R::Highlight); // highlight
    case 14:
        return active(R::HighlightedText); // highlight text
    case 15:
        return active(R::Button); // button face
    case 16:
        return active(R::Dark); // button shadow
    case 17:
        return pal.color(QPalette::Disabled, R::Text); // grey text
    case 18:
        return active(R::ButtonText); // button text
    case 19:
        return inactive(R::WindowText); // inactive caption text
    case 20:
        return active(R::Light); // button highlight
    case 21:
        return active(R::Shadow); // 3D dark shadow
    case 22:
        return active(R::Midlight); // 3D light
    case 23:
        return active(R::ToolTipText); // info text
    case 24:
        return active(R::ToolTipBase); // info background
    case 26:
        return active(R::Link); // hot light
    case 27:
        return active(R::Highlight); // gradient active caption
    case 28:
        return inactive(R::Mid); // gradient inactive caption
    case 29:
        return active(R::Highlight); // menu highlight
    case 30:
        return active(R::Window); // menu bar
    default:
        return QColor(0, 0, 0); // GetSysColor gives 0 for unknown indexes
    }
}

} // namespace velmora
