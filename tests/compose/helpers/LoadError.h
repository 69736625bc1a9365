#pragma once

#include "compose/loaders/PictureLoader.h"
#include "base/PlatformError.h"

#include <QString>

// The message a refused picture file gives; empty when it loads.
inline QString loadError(const QString& path) {
    try {
        velmora::loadPicture(path);
    } catch (const velmora::PlatformError& e) {
        return e.message();
    }
    return QString();
}
