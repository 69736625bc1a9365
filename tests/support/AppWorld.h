#pragma once

#include "app/ProgramState.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "support/Files.h"
#include "support/ScopedOverride.h"
#include "support/StoreWorld.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QRect>
#include <QTest>

// The program's state in a StoreWorld, with its program folder inside HOME (the motto folder
// in it is left for the program to make).
struct ProgramWorld : StoreWorld {
    velmora::ProgramState state;

    ProgramWorld() {
        state.ApplicationDir = home.path() + "/bin";
        QDir().mkpath(state.ApplicationDir);
    }

    QString mottoFolder() const { return state.ApplicationDir + "/mottoes/"; }

    // Writes `bytes` as the motto file `name`, making the motto folder.
    void writeMottoFile(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(mottoFolder());
        QVERIFY(writeFile(mottoFolder() + name, bytes));
    }

    // Writes the motto file m.txt and makes it the current one.
    void useMottoFile(const QByteArray& bytes) const {
        writeMottoFile(QStringLiteral("m.txt"), bytes);
        velmora::Registry reg;
        reg.OpenKey(QStringLiteral("Software\\Quorvane\\Velmora"), true);
        reg.WriteString(QStringLiteral("CurrentMottoFile"), QStringLiteral("m.txt"));
    }
};

// One main-window test's world: a ProgramWorld on a fixed screen.
struct AppWorld : ProgramWorld {
    velmora::FakeScreen screen;
    ScopedOverride<velmora::ScreenService*> screenOverride{velmora::setScreenService, &screen};

    explicit AppWorld(QRect geometry = QRect(0, 0, 800, 600),
                      QRect available = QRect(0, 0, 800, 570))
        : screen(geometry, available) {}
};
