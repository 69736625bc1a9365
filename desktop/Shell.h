#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

// Starts programs with an argument vector, never through a shell.
// Each call returns false when the program could not be started.
class ShellService {
public:
    virtual ~ShellService() = default;
    virtual bool openUrl(const QString& url) = 0;       // web address in the browser
    virtual bool openFolder(const QString& path) = 0;   // folder in the file manager
    virtual bool openTextFile(const QString& path) = 0; // file in the text editor
    virtual bool startDetached(const QString& program, const QStringList& args) = 0;
};

ShellService& shell();
// nullptr: back to the real one. Returns the override it replaces.
ShellService* setShellService(ShellService* service);

} // namespace velmora
