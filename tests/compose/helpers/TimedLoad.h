#pragma once

#include "compose/loaders/PictureLoader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>

// Loads the picture and reports how many milliseconds that took.
inline QImage loadTimed(const QString& path, qint64& ms) {
    QElapsedTimer clock;
    clock.start();
    QImage image = velmora::loadPicture(path);
    ms = clock.elapsed();
    return image;
}
