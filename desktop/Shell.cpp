#include "desktop/Shell.h"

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

ShellService& shell() {
    return g_override ? *g_override : g_desktop;
}
ShellService* setShellService(ShellService* service) {
    return std::exchange(g_override, service);
}

} // namespace velmora
