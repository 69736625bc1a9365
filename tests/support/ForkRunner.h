#pragma once

#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A test body run in a forked child (POSIX only): for what ends a process, or must not touch
// the test's own.

struct ChildOptions {
    bool unprivileged = false; // run as nobody when the test runs as root
    bool limited = false;      // killed after 5 s, 512 MB of address space: a hang or a runaway
};

// Runs body in a forked child and returns its exit code, -1 when it was killed; the child
// never returns into the test.
inline int inChild(const std::function<int()>& body, ChildOptions options = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (options.limited) {
            ::alarm(5);
            const struct rlimit lim { rlim_t(512) << 20, rlim_t(512) << 20 };
            ::setrlimit(RLIMIT_AS, &lim);
        }
        if (options.unprivileged && ::geteuid() == 0 &&
            (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(97);
        int code = 98;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
