#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A real KWin, Wayland-native on its virtual backend, with a D-Bus session of its own, for one
// test case; ended with the test. Points WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
// DBUS_SESSION_BUS_ADDRESS of this process at it. Read back through KWin's own scripting.
class HeadlessKWin {
public:
    HeadlessKWin() = default;
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;
    ~HeadlessKWin() { stop(); }

    // Empty when KWin came up, else what went wrong. trustedProgram, if given, gets the rights
    // of Plasma's shell, as its desktop entry grants them to plasmashell: KWin hands such a
    // launcher activation tokens that let the program it starts take the focus.
    QString start(QSize screen, const QString& trustedProgram = QString());
    void stop();

    QString runtime() const { return m_runtime.path(); }
    // KWin's session bus.
    static QDBusConnection bus();

    // Runs a KWin script; gives what it print()ed, one line per call.
    QStringList runScript(const QString& script);
    // Adds a virtual desktop at the end (Debian's KWin starts with one).
    bool addDesktop();
    bool setCurrentDesktop(int desktop);

private:
    bool call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& args, QVariant* result = nullptr);

    QTemporaryDir m_runtime;
    QProcess m_bus;
    QProcess m_kwin;
    QString m_busAddress;
    int m_scripts = 0;
};
