#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Tests run as root, which folder permissions do not stop. These run a step as an ordinary
// user instead (Linux only): nobody, uid and gid 65534, when the test runs as root.

// Gives `path` and everything under it to nobody, so the step can use a temporary home the
// test made. Does nothing when the test does not run as root.
void handToNobody(const QString& path);

// Runs body in a forked child, as nobody when the test runs as root; the list body returned,
// or nullopt when the child did not finish normally. The child never returns into the test.
std::optional<QStringList> runAsNobody(const std::function<QStringList()>& body);
