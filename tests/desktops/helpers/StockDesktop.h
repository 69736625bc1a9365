#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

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
    bool showsPicture = true;          // false: only the desktop's own colours show, which
                                       // the canvas does not copy (it fills with its own)
};

// Velmora's start-up refresh and "刷新壁纸" change neither the screen nor a setting and
// show no message, and the canvas shows the picture the screen does; "写入座右铭" and
// "应用壁纸" put the canvas on the screen; "恢复原来壁纸" brings back the screen and every
// setting exactly. The live desktop and the screen must be set up by the caller; every error
// fails the test.
void startDrawApplyRestore(const StockDesktop& desktop);
