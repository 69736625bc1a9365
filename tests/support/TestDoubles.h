#pragma once

// Stand-ins for the services that cannot run in a test: a fixed screen, a shell that starts
// nothing, a message sink that keeps what it was asked to show. Install them with
// ScopedOverride (ScopedOverride.h).

#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Screen.h"
#include "desktop/Shell.h"

#include <QList>
#include <QRect>
#include <QStringList>

namespace velmora {

// A fixed screen: one monitor over the whole desktop unless monitors are given.
class FakeScreen : public ScreenService {
public:
    FakeScreen(QRect desktop, QRect work) : m_desktop(desktop), m_work(work) {}
    QRect virtualDesktop() const override { return m_desktop; }
    QRect workArea() const override { return m_work; }
    QList<QRect> monitors() const override {
        return m_monitors.isEmpty() ? QList<QRect>{m_desktop} : m_monitors;
    }
    void set(QRect desktop, QRect work, QList<QRect> monitors = {}) {
        m_desktop = desktop;
        m_work = work;
        m_monitors = std::move(monitors);
    }

private:
    QRect m_desktop;
    QRect m_work;
    QList<QRect> m_monitors;
};

// A desktop that shows what the test says and records what it is asked to show; it refuses
// with failWith when that is set.
class RecordingDesktop : public LiveDesktop {
public:
    std::optional<LiveWallpaper> shown;
    QList<LiveWallpaper> applied;
    QString failWith;
    QString name() const override { return QStringLiteral("test"); }
    std::optional<LiveWallpaper> read() override { return shown; }
    void apply(const LiveWallpaper& w) override {
        if (!failWith.isEmpty())
            throw PlatformError(failWith);
        applied << w;
    }
};

// Records every request instead of starting anything.
class RecordingShell : public ShellService {
public:
    QStringList calls; // "url <x>", "folder <x>", "text <x>", "run <program> <args…>"
    bool openUrl(const QString& url) override { return record("url " + url); }
    bool openFolder(const QString& path) override { return record("folder " + path); }
    bool openTextFile(const QString& path) override { return record("text " + path); }
    bool startDetached(const QString& program, const QStringList& args) override {
        return record("run " + program + (args.isEmpty() ? QString() : " " + args.join(' ')));
    }

private:
    bool record(const QString& call) {
        calls << call;
        return true;
    }
};

// Keeps every message and error box in order instead of showing it.
class RecordingMessages : public MessageSink {
public:
    QStringList shown;  // plain messages in order
    QStringList errors; // error boxes in order
    void showMessage(const QString& text) override { shown << text; }
    void showError(const QString& text) override { errors << text; }
};

} // namespace velmora
