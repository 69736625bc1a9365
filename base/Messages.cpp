/*
 * Sends messages to the replacement sink while one is set, and otherwise to stderr.
 */
#include "base/Messages.h"

#include "base/Replaceable.h"

#include <cstdio>
#include <utility>

namespace velmora {
namespace {

class StderrMessages : public MessageSink {
public:
    void showMessage(const QString& text) override {
        std::fprintf(stderr, "Velmora: %s\n", qPrintable(text));
    }
    void showError(const QString& text) override {
        std::fprintf(stderr, "Velmora error: %s\n", qPrintable(text));
    }
};

StderrMessages g_default;
Replaceable<MessageSink> g_sink;

} // namespace

MessageSink& messages() {
    return g_sink.orDefault(g_default);
}
MessageSink* setMessageSink(MessageSink* sink) {
    return g_sink.replace(sink);
}

QString errorBoxText(const QString& message) {
    // back() needs a character, hence the empty test first. "Failed" becomes "Failed.", while
    // "Failed!" stays, as "!" has a lower code than ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

} // namespace velmora
