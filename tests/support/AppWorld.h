#pragma once

#include "app/ProgramState.h"
#include "desktop/Registry.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QRect>

// One main-window test's world: its own HOME and store, a fixed screen, recorded message
// boxes, and a program folder inside HOME with its motto folder.
struct AppWorld {
    TempHome home;
    velmora::FakeScreen screen{QRect(0, 0, 800, 600), QRect(0, 0, 800, 570)};
    velmora::RecordingMessages boxes;
    velmora::ProgramState state;
    ScopedOverride<QString, const QString&> storeOverride{velmora::Registry::setStoreFile,
                                                          QString()};
    ScopedOverride<velmora::ScreenService*> screenOverride{velmora::setScreenService, &screen};
    ScopedOverride<velmora::MessageSink*> boxesOverride{velmora::setMessageSink, &boxes};

    AppWorld() {
        state.ApplicationDir = home.path() + "/bin";
        QDir().mkpath(mottoFolder());
    }
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    QString mottoFolder() const { return state.ApplicationDir + "/mottoes/"; }

    // Writes the motto file m.txt and makes it the current one.
    void useMottoFile(const QByteArray& bytes) {
        QFile file(mottoFolder() + "m.txt");
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        velmora::Registry reg;
        reg.OpenKey(QStringLiteral("Software\\Quorvane\\Velmora"), true);
        reg.WriteString(QStringLiteral("CurrentMottoFile"), QStringLiteral("m.txt"));
    }
};
