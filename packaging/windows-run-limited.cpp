// Starts a program with the filtered token of the account, as a normal start under UAC gives it,
// waits for it and returns its exit code. Wine gives every program a full administrator token,
// so the installer would show what only an elevated start ("Run as administrator") shows.
//   velmora-run-limited <program> [arguments...]   the rest of the command line, as typed
#include <windows.h>

#include <cstdio>

namespace {

// The command line without its first word (this program), quoting kept.
wchar_t* restOfCommandLine() {
    wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"')
            ++p;
        if (*p == L'"')
            ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

int fail(const char* what) {
    std::fprintf(stderr, "velmora-run-limited: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

} // namespace

int main() {
    wchar_t* command = restOfCommandLine();
    if (*command == L'\0') {
        std::fprintf(stderr, "usage: velmora-run-limited <program> [arguments...]\n");
        return 2;
    }
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
        return fail("OpenProcessToken");
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    const BOOL haveLinked =
        GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    if (!haveLinked)
        return fail("GetTokenInformation(TokenLinkedToken)");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessAsUserW(linked.LinkedToken, nullptr, command, nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &process);
    CloseHandle(linked.LinkedToken);
    if (!started)
        return fail("CreateProcessAsUserW");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
