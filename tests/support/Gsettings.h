#pragma once

#include <QString>
#include <QStringList>

// Runs the real gsettings tool and gives what it printed, trimmed; ends the test on failure.
QString gsettings(const QStringList& args);
