/*
 * Lets a root test hand files over and run a step without root's rights, on systems other than
 * Windows. The forked child joins its list into one UTF-8 text and sends it through a pipe; the
 * parent splits it again and accepts it only after exit code 0.
 */
#include "AsNobody.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QDirIterator>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
constexpr QChar kSeparator(0x1f); // the items may hold line breaks
} // namespace

void handToNobody(const QString& path) {
    if (::geteuid() != 0)
        return;
    const auto give = [](const QString& p) {
        // lchown changes a symbolic link itself, so a link's target outside the tree keeps its
        // owner.
        if (::lchown(QFile::encodeName(p).constData(), kNobody, kNobody) != 0)
            qFatal("handToNobody: cannot give %s to nobody", qPrintable(p));
    };
    give(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
}

std::optional<QStringList> runAsNobody(const std::function<QStringList()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        // Group first: once setuid has given up root, setgid would be refused.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        const QByteArray text = body().join(kSeparator).toUtf8();
        const bool written = ::write(fds[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    // Drain the pipe before waitpid: a child whose text overfills it blocks in write until someone
    // reads.
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(text).split(kSeparator);
}
#endif
