// Prints what the screen service reports, as JSON, for a test that starts it under a chosen
// screen configuration (scale factors are read once, when the application starts).
#include "desktop/Screen.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {
QJsonArray rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QJsonArray monitors;
    for (const QRect& m : velmora::screen().monitors())
        monitors.append(rect(m));
    const QJsonObject out{{QStringLiteral("desktop"), rect(velmora::screen().virtualDesktop())},
                          {QStringLiteral("work"), rect(velmora::screen().workArea())},
                          {QStringLiteral("monitors"), monitors}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
