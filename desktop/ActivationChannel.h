#pragma once

#include <QString>
#include <functional>

class QObject;

namespace velmora {

// How a second start asks the first instance to come to the front: one line over a local
// socket (a named pipe on Windows) that only the same user can open. The line carries the
// token the second start's launcher gave it, if any: the compositor lets the first instance
// take the focus only with it.
void sendActivation(const QString& socketName, const QString& token = QString());
// Listens on socketName for the life of owner; onActivate runs for every request, with the
// token sent (empty when there was none).
void listenForActivation(QObject* owner, const QString& socketName,
                         const std::function<void(const QString& token)>& onActivate);

} // namespace velmora
