// A second program writing the store at the same time as others, for the lock tests:
//   velmora_store_writer STORE_FILE KEY PREFIX COUNT
// opens KEY, says "ready" on stdout and waits for a line on stdin, so that several writers start
// together; then writes the integers PREFIX_0 = 0 … PREFIX_<COUNT-1> = COUNT-1, one save each. A
// save refused because another writer held the lock past the wait is tried again (the refusal is
// the program's answer to a slow holder, not a lost value); any other error ends it with 1.
#include "base/PlatformError.h"
#include "desktop/Registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <cstdio>

using velmora::PlatformError;
using velmora::Registry;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool counted = false;
    const int count = args.size() == 5 ? args[4].toInt(&counted) : 0;
    if (!counted) {
        std::fprintf(stderr, "usage: velmora_store_writer STORE_FILE KEY PREFIX COUNT\n");
        return 2;
    }
    Registry::setStoreFile(args[1]);
    Registry reg;
    if (!reg.OpenKey(args[2], false)) {
        std::fprintf(stderr, "cannot open the key\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    // A bound on the retries, so a lock that is never released ends in a failure, not a hang.
    const QDeadlineTimer deadline(60000);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1_%2").arg(args[3]).arg(i);
        for (;;) {
            try {
                reg.WriteInteger(name, i);
                break;
            } catch (const PlatformError& e) {
                const bool busy = e.message().endsWith(u"is held by another program");
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
                if (!busy || deadline.hasExpired())
                    return 1;
            }
        }
    }
    return 0;
}
