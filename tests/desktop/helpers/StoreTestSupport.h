#pragma once

#include "base/PlatformError.h"
#include "support/Files.h"
#include "support/ForkRunner.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Small tools of the store tests: whole-file reads and writes, the message of a thrown
// PlatformError, and a body run in a forked child.
namespace storetest {

using ::readAll;

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const velmora::PlatformError& e) {
        return e.message();
    }
    return QString();
}

using ::ChildOptions;
using ::inChild;

} // namespace storetest
