#pragma once

#include <QString>
#include <functional>

class QObject;

namespace velmora {

// How a second start asks the first instance to come to the front: one line over a local
// socket (a named pipe on Windows) that only the same user can open.
void sendActivation(const QString& socketName);
// Listens on socketName for the life of owner; onActivate runs for every request.
void listenForActivation(QObject* owner, const QString& socketName,
                         const std::function<void()>& onActivate);

} // namespace velmora
