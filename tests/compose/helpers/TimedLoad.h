#pragma once

#include "compose/loaders/PictureLoader.h"

#include <QImage>
#include <QString>

#include <ctime>

// Runs work and returns the processor time it took in milliseconds: unlike the wall clock, it
// does not grow when other work shares the machine.
template <typename Work> qint64 processorMs(Work&& work) {
    const std::clock_t start = std::clock();
    work();
    return static_cast<qint64>(double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
}

// Loads the picture and reports the processor time it took in milliseconds.
inline QImage loadTimed(const QString& path, qint64& ms) {
    QImage image;
    ms = processorMs([&] { image = velmora::loadPicture(path); });
    return image;
}
