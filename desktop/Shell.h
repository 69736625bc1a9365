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
    virtual bool openUrl(const QString& url) = 0;           // web address in the browser
    virtual bool openFolder(const QString& path) = 0;       // folder in the file manager
    virtual bool openTextFile(const QString& path) = 0;     // file in the text editor
    virtual bool startDetached(const QString& program, const QStringList& args) = 0;
};

ShellService& shell();
void setShellService(ShellService* service); // nullptr: back to the real one

// Records every request instead of starting anything.
class RecordingShell : public ShellService {
public:
    QStringList calls; // "url <x>", "folder <x>", "text <x>", "run <program> <args…>"
    bool openUrl(const QString& url) override;
    bool openFolder(const QString& path) override;
    bool openTextFile(const QString& path) override;
    bool startDetached(const QString& program, const QStringList& args) override;
};

} // namespace velmora
