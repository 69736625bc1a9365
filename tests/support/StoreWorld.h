#pragma once

#include "base/Messages.h"
#include "desktop/Registry.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

// A test's own store: a fresh HOME, the store file inside it (read afresh from the file), and
// message boxes recorded instead of shown. Everything is put back when it goes.
struct StoreWorld {
    TempHome home;
    velmora::RecordingMessages boxes;
    ScopedOverride<QString, const QString&> storeOverride{velmora::Registry::setStoreFile,
                                                          home.storeFile()};
    ScopedOverride<velmora::MessageSink*> boxesOverride{velmora::setMessageSink, &boxes};

    StoreWorld() = default;
    StoreWorld(const StoreWorld&) = delete;
    StoreWorld& operator=(const StoreWorld&) = delete;
};
