#pragma once

#include "compose/loaders/PictureLoader.h"

#include <QImage>
#include <QString>

#include <ctime>

// Loads the picture and reports the processor time it took in milliseconds: unlike the wall
// clock, it does not grow when other work shares the machine.
inline QImage loadTimed(const QString& path, qint64& ms) {
    const std::clock_t start = std::clock();
    QImage image = velmora::loadPicture(path);
    ms = static_cast<qint64>((std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
    return image;
}
