/*
 * Carries the settings through one modal showing of the dialog: they are copied into the controls,
 * and only an OK copies the controls back. The settings object is shared with the caller, so
 * accepted values are visible there at once. After that the host callbacks run, each of them
 * optional, to bring the timer and the displayed motto in line with the new values.
 */
#include "prefs/PreferencesCommand.h"

#include "mottos/MottoFile.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreviewMemo.h"
#include "prefs/RadioGroup.h"
#include "prefs/SpinEdit.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSignalBlocker>

namespace velmora {

void preparePreferences(TPagesDlg& dlg, const MottoSettings& s, const QString& mottoFolder) {
    {
        // Refilling the list moves the combo box's current item, and blocked signals keep that
        // from looking like a file choice.
        const QSignalBlocker block(dlg.cboxMottoFiles);
        dlg.cboxMottoFiles->clear();
        dlg.cboxMottoFiles->addItems(ListMottoFiles(mottoFolder));
    }
    dlg.lbMottoFilePath->setText(QDir::toNativeSeparators(mottoFolder));
    dlg.lbMottoFilePath->adjustSize();
    // Must be set before LoadMottoFile below, which joins it with the combo box's text.
    dlg.MottoFilePath = mottoFolder;
    dlg.rgPosition->setItemIndex(s.MottoPosition);
    dlg.seMaxMottoLines->setValue(s.MaxMottoLines);
    dlg.setMottoFileText(s.CurrentMottoFile);
    // The preview keeps what it shows until it is empty.
    if (!s.CurrentMottoFile.isEmpty() && dlg.memPreview->lineCount() == 0)
        dlg.LoadMottoFile();
    dlg.seFileLineNumber->setValue(s.CurrentFileLineNumber);
    dlg.cbRefreshBeforeDraw->setChecked(s.RefreshBeforeDraw);
    dlg.cbRestoreWhenExit->setChecked(s.RestoreWhenExit);
    dlg.cbCleanupWhenExit->setChecked(s.CleanupWhenExit);
    dlg.cbVerticalText->setChecked(s.VerticalText);
    dlg.seXMargin->setValue(s.XMargin);
    dlg.seYMargin->setValue(s.YMargin);
    dlg.seAutoSwitch->setValue(s.AutoSwitchInterval);
}

void acceptPreferences(const TPagesDlg& dlg, const PreferencesHost& host) {
    // The host is const, but Settings is a reference, so these writes land in the caller's object.
    MottoSettings& s = host.Settings;
    s.MottoPosition = dlg.rgPosition->ItemIndex();
    s.MaxMottoLines = dlg.seMaxMottoLines->Value();
    s.CurrentMottoFile = dlg.cboxMottoFiles->currentText();
    s.CurrentFileLineNumber = dlg.seFileLineNumber->Value();
    s.RefreshBeforeDraw = dlg.cbRefreshBeforeDraw->isChecked();
    s.RestoreWhenExit = dlg.cbRestoreWhenExit->isChecked();
    s.CleanupWhenExit = dlg.cbCleanupWhenExit->isChecked();
    s.VerticalText = dlg.cbVerticalText->isChecked();
    s.XMargin = dlg.seXMargin->Value();
    s.YMargin = dlg.seYMargin->Value();
    s.AutoSwitchInterval = dlg.seAutoSwitch->Value();

    // Minutes become milliseconds: 5 gives 300000, and 0 stays 0.
    if (host.setTimerInterval)
        host.setTimerInterval(s.AutoSwitchInterval * 60000);

    // If this throws, the settings and the timer already have the new values, but the motto on
    // display is not refreshed.
    storePreferences(s);

    // A new file has to be loaded before its text is read. That branch ends in the same read as
    // the line change, so the two exclude each other.
    if (dlg.MottoFileChanged) {
        if (host.showMottoFile)
            host.showMottoFile(s.CurrentMottoFile);
        if (host.LoadCurrentMottoFile)
            host.LoadCurrentMottoFile();
        if (host.ReadMottoText)
            host.ReadMottoText(0);
    } else if (dlg.MottoLineChanged) {
        if (host.ReadMottoText)
            host.ReadMottoText(0);
    }
}

int runPreferences(TPagesDlg& dlg, const PreferencesHost& host) {
    preparePreferences(dlg, host.Settings, host.MottoFolder);
    const int result = dlg.exec();
    if (result != TPagesDlg::ResultOK)
        return result;
    acceptPreferences(dlg, host);
    return result;
}

} // namespace velmora
