/*
 * Turns the calling thread's last Windows error into text; the code is fetched first because later
 * calls may overwrite it.
 */
#include "desktop/windows/LastError.h"

#include <windows.h>

namespace velmora {

QString lastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System texts end in a line break, which trimmed removes.
    QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return QStringLiteral("error %1%2")
        .arg(code)
        .arg(message.isEmpty() ? QString() : ": " + message);
}

} // namespace velmora
