// A test tool for packaging/windows-install-test.sh, copied into the installed program's folder
// so that it meets Qt exactly as velmora.exe does there:
//   velmora-install-probe cancel-text FILE   runs the program's translation loader and writes a
//                                            button box's Cancel text to FILE (UTF-8)
//   velmora-install-probe shortcut EXE       puts the desktop shortcut "Velmora" to EXE on the
//                                            user's desktop, as the program's own command does
#include "app/Translations.h"
#include "desktop/DesktopShortcut.h"
#include "desktop/UserFolders.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    if (args[1] == QLatin1String("cancel-text")) {
        velmora::installChineseTranslations(app);
        const QDialogButtonBox box(QDialogButtonBox::Cancel);
        QFile out(args[2]);
        return out.open(QIODevice::WriteOnly) &&
                       out.write(box.button(QDialogButtonBox::Cancel)->text().toUtf8()) > 0
                   ? 0
                   : 1;
    }
    if (args[1] == QLatin1String("shortcut")) {
        velmora::writeDesktopShortcut(velmora::desktopFolder(), QStringLiteral("Velmora"), args[2]);
        return 0;
    }
    return 2;
}
