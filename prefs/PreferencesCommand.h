#pragma once

#include "settings/MottoSettings.h"

#include <QString>
#include <functional>

namespace velmora {

class TPagesDlg;

// What the preferences command needs from the main window.
struct PreferencesHost {
    MottoSettings& Settings;
    QString MottoFolder; // ends with a separator
    // Timer1's interval in milliseconds. It takes effect at once (a running timer counts anew,
    // 0 stops it from firing) and leaves alone whether the timer is enabled.
    std::function<void(int msec)> setTimerInterval;
    // The third status panel (index 2) shows the motto file name.
    std::function<void(const QString&)> showMottoFile;
    // The main window's LoadCurrentMottoFile and ReadMottoText(Direct).
    std::function<void()> LoadCurrentMottoFile;
    std::function<void(int direction)> ReadMottoText;
};

// Fills the dialog from the settings: the file list and folder, every field clamped to its
// control's range, and the preview while it is still empty. Throws PlatformError when the
// current motto file exists but cannot be read.
void preparePreferences(TPagesDlg& dlg, const MottoSettings& settings, const QString& mottoFolder);

// After OK: the dialog's values into the settings, Timer1's interval, the settings key, then
// the motto file reload or the motto at the new line when the dialog changed them. A failed
// registry write throws PlatformError and leaves out what follows it.
void acceptPreferences(const TPagesDlg& dlg, const PreferencesHost& host);

// The whole command behind tbtnPreferencesClick: prepare, show modally, and accept on OK.
// Returns the dialog's result (TPagesDlg::ResultOK or ResultCancel).
int runPreferences(TPagesDlg& dlg, const PreferencesHost& host);

} // namespace velmora
