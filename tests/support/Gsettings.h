#pragma once

#include "support/TempHome.h"

#include <QString>
#include <QStringList>

// Runs the real gsettings tool and gives what it printed, trimmed; ends the test on failure.
QString gsettings(const QStringList& args);

// A fresh home (TempHome) whose GSettings live in a keyfile inside it, never in the user's
// dconf, for the object's life.
class KeyfileSettingsHome : public TempHome {
public:
    KeyfileSettingsHome() { qputenv("GSETTINGS_BACKEND", "keyfile"); }
    ~KeyfileSettingsHome() { qunsetenv("GSETTINGS_BACKEND"); }
    KeyfileSettingsHome(const KeyfileSettingsHome&) = delete;
    KeyfileSettingsHome& operator=(const KeyfileSettingsHome&) = delete;
};
