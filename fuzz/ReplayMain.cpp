// Runs a fuzz target once over every stored input (files, or every file in the folders given),
// without fuzzing: the corpus and the fixed reproducers as regression tests. Fails when an
// input crashes (the process dies) or takes longer than --max-seconds.
#include "FuzzSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> inputsOf(const char* arg) {
    std::vector<std::string> files;
    const QString path = QString::fromLocal8Bit(arg);
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.push_back(it.next().toStdString());
        }
        std::sort(files.begin(), files.end());
    } else if (QFileInfo::exists(path)) {
        files.push_back(arg);
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    double maxSeconds = 5;
    int count = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max-seconds=", 14) == 0) {
            maxSeconds = std::atof(argv[i] + 14);
            continue;
        }
        for (const std::string& name : inputsOf(argv[i])) {
            QFile file(QString::fromStdString(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", name.c_str());
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "%s\n", name.c_str());
            QElapsedTimer one;
            one.start();
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()));
            const double seconds = double(one.elapsed()) / 1000.0;
            if (seconds > maxSeconds) {
                std::fprintf(stderr, "too slow: %.1f s for %s\n", seconds, name.c_str());
                return 1;
            }
            ++count;
        }
    }
    std::fprintf(stderr, "%d inputs in %.2f s\n", count, double(all.elapsed()) / 1000.0);
    return 0;
}
