#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "desktop/LiveDesktop.h"
#include "desktop/Screen.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"

#include <functional>
#include <memory>

// A desktop as a fresh login shows it, read back by its own pixels.
struct StockDesktop {
    std::function<QImage()> shot;      // the screen as it shows now
    std::function<QString()> settings; // every wallpaper setting the desktop keeps, as text
    QRect wallpaperArea;               // where only the wallpaper shows: panels, icons, clocks
                                       // and notices lie outside
    QRect steadyArea;                  // what stays the same while nothing changes (clocks
                                       // outside); the whole screen when empty
    QString documents;                 // the folder apply writes the motto picture into
    int timeoutMs = 30000;             // for the desktop to show a new picture
};

// Velmora's start-up refresh and "刷新壁纸" change neither the screen nor a setting and
// show no message, and the canvas shows what the screen does (picture or colours); "写入座右铭" and
// "应用壁纸" put the canvas on the screen; "恢复原来壁纸" brings back the screen and every
// setting exactly. The live desktop and the screen must be set up by the caller; every error
// fails the test.
void startDrawApplyRestore(const StockDesktop& desktop);

// Velmora as it runs in a desktop session: its store in the session's home, the screen it is
// told, and the live desktop it chooses from the environment at start-up, for the object's life.
class VelmoraOnDesktop {
public:
    VelmoraOnDesktop(const TempHome& home, velmora::ScreenService& screen);
    velmora::LiveDesktop& desktop() const { return *m_desktop; }

private:
    ScopedOverride<QString, const QString&> m_store;
    ScopedOverride<velmora::ScreenService*> m_screen;
    std::unique_ptr<velmora::LiveDesktop> m_desktop;
    ScopedOverride<velmora::LiveDesktop*> m_live;
};
