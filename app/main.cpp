#include "app/AboutBox.h"
#include "app/OutsideChanges.h"
#include "app/ProgramState.h"
#include "app/SessionEnd.h"
#include "app/Translations.h"
#include "app/VelmoraApplication.h"
#include "app/VelmoraMainForm.h"
#include "compose/WallpaperRender.h"
#include "desktop/LoginStart.h"
#include "desktop/SingleInstance.h"
#include "prefs/PagesDlg.h"

int main(int argc, char** argv) {
    velmora::VelmoraApplication app(argc, argv);
    velmora::useCanvasForDesktopPictures();

    // The uninstaller's call: no window and no single instance, as a running copy goes too.
    if (QCoreApplication::arguments().contains(velmora::kUninstallArgument))
        return velmora::undoOutsideChanges().isEmpty() ? 0 : 1;

    // A second start only asks the running instance to come to the front, silently.
    velmora::SingleInstance instance(QStringLiteral("My Velmora"));
    if (!instance.acquire())
        return 0;

    QGuiApplication::setDesktopFileName(QStringLiteral("com.quorvane.velmora"));
    velmora::installChineseTranslations(app);
    velmora::SessionEnd::installTerminationHandler();

    static velmora::ProgramState state;
    velmora::TVelmoraMainForm VelmoraMainForm(state);
    velmora::TAboutBox AboutBox(&VelmoraMainForm);
    velmora::TPagesDlg PagesDlg(&VelmoraMainForm);
    VelmoraMainForm.setDialogs(&AboutBox, &PagesDlg);

    QObject::connect(&instance, &velmora::SingleInstance::activationRequested, &VelmoraMainForm,
                     &velmora::TVelmoraMainForm::bringToFront);
    // Started with the session: hidden in the notification area, as the user asked.
    if (QCoreApplication::arguments().contains(velmora::kLoginStartArgument))
        VelmoraMainForm.startInTray();
    else
        VelmoraMainForm.show();
    return app.exec();
}
