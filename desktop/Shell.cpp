#include "desktop/Shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace velmora {
namespace {

class DesktopShell : public ShellService {
public:
    bool openUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool openFolder(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool openTextFile(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool startDetached(const QString& program, const QStringList& args) override {
        return QProcess::startDetached(program, args);
    }
};

DesktopShell g_desktop;
ShellService* g_override = nullptr;

} // namespace

ShellService& shell() { return g_override ? *g_override : g_desktop; }
void setShellService(ShellService* service) { g_override = service; }

bool RecordingShell::openUrl(const QString& url) {
    calls << "url " + url;
    return true;
}
bool RecordingShell::openFolder(const QString& path) {
    calls << "folder " + path;
    return true;
}
bool RecordingShell::openTextFile(const QString& path) {
    calls << "text " + path;
    return true;
}
bool RecordingShell::startDetached(const QString& program, const QStringList& args) {
    calls << ("run " + program + (args.isEmpty() ? QString() : " " + args.join(' ')));
    return true;
}

} // namespace velmora
