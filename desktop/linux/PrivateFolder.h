#pragma once

#include <QString>

namespace velmora {

// True when path is a real folder (not a link) owned by this user with mode 0700, so no other
// user can put or take anything there.
bool isPrivateFolder(const QString& path);

// A folder for this user's locks and sockets that no other user can reach: XDG_RUNTIME_DIR
// when it is private, else "velmora-<uid>" in the temporary folder, else "velmora" in the
// user's cache folder, each made with mode 0700 when missing. A folder that exists but is not
// private is passed over. Empty when none qualifies.
QString privateRuntimeFolder();

} // namespace velmora
