#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

// A real sway, headless and with software rendering, for one test case: started with the
// given configuration and number of outputs, as nobody when the test runs as root (sway
// refuses root), and ended with the test. Points SWAYSOCK, WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR of this process at it.
class HeadlessSway {
public:
    HeadlessSway() = default;
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    ~HeadlessSway() { stop(); }

    // Empty when sway came up, else what went wrong. No configuration: Debian's own. session:
    // variables of the user's session (a home, a bus) over sway's own.
    QString start(const QString& config = QString(), int outputs = 1,
                  const QProcessEnvironment& session = QProcessEnvironment());
    void stop();

    QString runtime() const { return m_runtime.path(); }

    // The line of Debian's sway configuration that names its default picture; empty if none.
    static QString defaultBackgroundLine();
    // A screenshot of one output (empty name: all of them); null on failure.
    static QImage shot(const QString& output = QString());
    // Every active output with its rectangle, as sway places them.
    static QList<std::pair<QString, QRect>> outputs();

private:
    QTemporaryDir m_runtime;
    QProcess m_sway;
};
