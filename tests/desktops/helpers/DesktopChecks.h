#pragma once

#include "base/PlatformError.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Pixels inside region (all when empty) whose channels differ by more than tolerance; more
// than every pixel when the sizes differ.
int differing(const QImage& a, const QImage& b, int tolerance, QRect region = QRect());

// The first of the programs that is not installed; empty when all are.
QString missingProgram(const QStringList& programs);
// Skips the test unless every program named is installed.
#define SKIP_UNLESS_INSTALLED(...)                                                                 \
    do {                                                                                           \
        const QString missing = missingProgram({__VA_ARGS__});                                     \
        if (!missing.isEmpty())                                                                    \
            QSKIP(qPrintable(missing + QStringLiteral(" is not installed")));                      \
    } while (false)

// A "Control Panel\Desktop" value from the store, "<absent>" when missing.
QString storeValue(const QString& name);

// Starts a program that dies with the test, its output in logFolder/<program>.log.
void startChild(QProcess& p, const QString& logFolder, const QString& program,
                const QStringList& args);
// Ends it: asked first, killed after five seconds.
void stopChild(QProcess& p);

// The X display's root window as it shows now (xwd, converted by ImageMagick).
QImage rootWindowShot();
// The screen once two shots in a row agree inside region (everywhere when empty), after at
// most tries shots pauseMs apart; the last shot otherwise.
QImage settledShot(const std::function<QImage()>& shot, int tries, int pauseMs,
                   QRect region = QRect());

// Runs a statement of Velmora's; any error it throws ends the test with its text, the message
// box Velmora would show.
#define FAIL_ON_ERROR(statement)                                                                   \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const velmora::PlatformError& e) {                                                \
            QFAIL(qPrintable(QStringLiteral("Velmora would show: ") + e.message()));               \
        }                                                                                          \
    } while (false)
