/*
 * Switches the program's start at login on and off through a value under the user's Run key.
 * Reading and changing both go through ours, so a value of the same name with other contents is
 * neither reported as enabled nor touched.
 */
#include "desktop/LoginStart.h"

#include "base/PlatformError.h"
#include "desktop/Registry.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora {

namespace {

const QString kRunKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("Velmora");

// The quotes keep a path with spaces in one piece.
QString command() {
    return u'"' + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + u'"' + u' ' +
           kLoginStartArgument;
}

// Ours only when it holds exactly the command this program writes.
bool ours(const Registry& run) {
    if (!run.ValueExists(kValueName))
        return false;
    // The type is checked before ReadString, so a value that is not a plain string counts as
    // foreign.
    const std::optional<RegValue> value = run.ReadValue(kValueName);
    return value && value->type == RegType::Sz && run.ReadString(kValueName) == command();
}

} // namespace

bool loginStartEnabled() {
    Registry run;
    return run.OpenKey(kRunKey, false) && ours(run);
}

void setLoginStart(bool enabled) {
    Registry run;
    if (!run.OpenKey(kRunKey, enabled)) {
        // Without the key there is no entry to remove, so only switching on fails.
        if (!enabled)
            return;
        throw PlatformError(QStringLiteral("Cannot open HKEY_CURRENT_USER%1").arg(kRunKey));
    }
    const bool exists = run.ValueExists(kValueName);
    if (exists && !ours(run))
        throw PlatformError(QStringLiteral("The value '%1' under HKEY_CURRENT_USER%2 was not "
                                           "written by Velmora and is left as it is")
                                .arg(kValueName, kRunKey));
    if (enabled)
        run.WriteString(kValueName, command());
    else if (exists)
        run.DeleteValue(kValueName);
}

} // namespace velmora
