/*
 * Hands desktop requests to Qt: addresses, folders and text files go to the desktop's default
 * handlers, programs to a detached process. Callers go through shell(), which asks for the
 * override at each call, so setShellService also affects later calls from existing code.
 */
#include "desktop/Shell.h"

#include "base/Replaceable.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <utility>

namespace velmora {
namespace {

class DesktopShell : public ShellService {
public:
    bool openUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool openFolder(const QString& path) override {
        // Building the URL from a local path keeps characters such as "#" part of the file name.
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
Replaceable<ShellService> g_override;

} // namespace

ShellService& shell() {
    return g_override.orDefault(g_desktop);
}
ShellService* setShellService(ShellService* service) {
    return g_override.replace(service);
}

} // namespace velmora
